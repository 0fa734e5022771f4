#pragma once

// Checks shared by the record text tests.
#include "records/Lesson.h"

#include <QByteArray>
#include <QString>
#include <QStringDecoder>
#include <bit>
#include <cstdint>
#include <gtest/gtest.h>
#include <initializer_list>

namespace parvane::support {

inline std::uint64_t bits(double value) {
    return std::bit_cast<std::uint64_t>(value);
}

inline bool validUtf8(const QByteArray& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    [[maybe_unused]] const QString text = decoder(bytes);
    return !decoder.hasError();
}

inline QString units(std::initializer_list<char16_t> list) {
    QString text;
    for (char16_t unit : list)
        text.append(QChar(unit));
    return text;
}

// Every field equal, dates bit for bit.
inline void expectSameLesson(const Lesson& read, const Lesson& written) {
    EXPECT_EQ(read.id, written.id);
    EXPECT_EQ(bits(read.date.seconds), bits(written.date.seconds));
    EXPECT_EQ(read.name, written.name);
    EXPECT_EQ(read.direction, written.direction);
    EXPECT_EQ(read.deletedAt.has_value(), written.deletedAt.has_value());
    if (read.deletedAt && written.deletedAt) {
        EXPECT_EQ(bits(read.deletedAt->seconds), bits(written.deletedAt->seconds));
    }
    EXPECT_EQ(read.summary, written.summary);
    EXPECT_EQ(read.sourceLanguage, written.sourceLanguage);
    EXPECT_EQ(read.targetLanguage, written.targetLanguage);
    ASSERT_EQ(read.captions.size(), written.captions.size());
    for (qsizetype i = 0; i < read.captions.size(); ++i) {
        const Caption& a = read.captions[i];
        const Caption& b = written.captions[i];
        EXPECT_EQ(a, b) << "caption " << i;
        EXPECT_EQ(bits(a.time.seconds), bits(b.time.seconds)) << "caption " << i;
        if (a.endTime && b.endTime) {
            EXPECT_EQ(bits(a.endTime->seconds), bits(b.endTime->seconds)) << "caption " << i;
        }
    }
}

// The outline read of a text agrees with the full read: both refuse it, or both give the same
// fields and the outline is that of the full read's captions (the record store's list is read
// the short way, and must list exactly the files a full read takes).
inline void expectOutlineAgrees(const QByteArray& bytes) {
    const std::optional<Lesson> full = Lesson::decode(bytes);
    const std::optional<Lesson> outlined = Lesson::decodeOutlined(bytes);
    ASSERT_EQ(full.has_value(), outlined.has_value()) << bytes.left(200).toStdString();
    if (!full)
        return;
    Lesson expected = full->outlined();
    expectSameLesson(*outlined, expected);
    ASSERT_TRUE(outlined->outline);
    EXPECT_EQ(*outlined->outline, *expected.outline);
    EXPECT_EQ(bits(outlined->outline->first.seconds), bits(expected.outline->first.seconds));
    EXPECT_EQ(bits(outlined->outline->last.seconds), bits(expected.outline->last.seconds));
    EXPECT_TRUE(outlined->dayKeys);
}

} // namespace parvane::support
