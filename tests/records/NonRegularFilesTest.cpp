// A pipe, a link to a device, a folder or an oversized file where a record file belongs: each
// reader refuses it at once, counts it as unreadable and leaves it where it is.
#include "support/NonRegularFiles.h"

#include "RecordTestSupport.h"
#include "records/FollowUpStore.h"
#include "records/RecordFiles.h"
#include "records/RecordStore.h"
#include "records/SavedSummary.h"
#include "records/VocabularyBook.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>

using namespace parvane;
using namespace parvane::support;

namespace {

// Each of the four tests runs once per kind in allSpecialFiles. The fixture puts that kind where a
// record belongs, one of the record readers is asked for it, and expectLeft then checks that the
// entry still stands. Where the reader gives an error, its kind must be readFailed. The limit
// handed to makeSpecialFile is the record size cap RecordFiles declares, so the two can't drift
// apart.
constexpr qint64 limit = RecordFiles::maximumRecordSize;

class SpecialRecordFile : public ::testing::TestWithParam<SpecialFile> {
protected:
    // Must stay declared before folder, whose initialiser calls base.path(): members are
    // initialised in declaration order.
    QTemporaryDir base;
    QString folder = base.path() + QStringLiteral("/字幕记录");
    QUuid id = QUuid::createUuid();

    void put(const QString& path) {
        ASSERT_TRUE(makeSpecialFile(path, GetParam(), limit)) << nameOf(GetParam());
    }
    void expectLeft(const QString& path) {
        EXPECT_TRUE(specialFileStands(path, GetParam())) << nameOf(GetParam());
    }
};

} // namespace

TEST_P(SpecialRecordFile, TheSharedReaderRefusesIt) {
    const QString path = base.path() + QStringLiteral("/file.json");
    put(path);
    const auto bytes = RecordFiles::read(path);
    // Has to be an ASSERT, because error() on the next line has a meaning only when the read
    // failed.
    ASSERT_FALSE(bytes);
    EXPECT_EQ(bytes.error().kind(), RecordError::Kind::readFailed);
    expectLeft(path);
}

TEST_P(SpecialRecordFile, ALessonOrSummaryIsCountedUnreadable) {
    put(base.path() + QStringLiteral("/字幕记录/") + Lesson::fileName(id));
    put(base.path() + QStringLiteral("/字幕记录/摘要/") + SavedSummary::fileName(id));
    // The test calls no reload, so both entries must be on disk before the store is made.
    RecordStore store(folder);
    EXPECT_TRUE(store.lessons().isEmpty());
    // One entry was put in each place, and the two counts are kept apart: 1 and 1, not a shared 2.
    EXPECT_EQ(store.unreadableLessonFiles(), 1);
    EXPECT_EQ(store.unreadableSummaryFiles(), 1);
    expectLeft(folder + QLatin1Char('/') + Lesson::fileName(id));
    expectLeft(store.summaryFolder() + QLatin1Char('/') + SavedSummary::fileName(id));
}

TEST_P(SpecialRecordFile, TheVocabularyBookIsUnreadable) {
    const QString path = base.path() + QStringLiteral("/单词本/vocabulary.json");
    put(path);
    VocabularyBook book(path);
    book.refresh();
    EXPECT_FALSE(book.readable());
    EXPECT_FALSE(book.error().isEmpty());
    expectLeft(path);
}

TEST_P(SpecialRecordFile, AConversationOrDraftFailsToLoad) {
    const FollowUpStore store(folder + QStringLiteral("/摘要/追问"));
    put(store.conversationFile(id));
    put(store.draftFile(id));
    const auto turns = store.load(id);
    ASSERT_FALSE(turns);
    EXPECT_EQ(turns.error().kind(), RecordError::Kind::readFailed);
    const auto draft = store.draft(id);
    ASSERT_FALSE(draft);
    EXPECT_EQ(draft.error().kind(), RecordError::Kind::readFailed);
    expectLeft(store.conversationFile(id));
    expectLeft(store.draftFile(id));
}

INSTANTIATE_TEST_SUITE_P(Kinds, SpecialRecordFile, ::testing::ValuesIn(allSpecialFiles),
                         [](const auto& info) {
                             // GoogleTest accepts only letters, digits and underscores here, so a
                             // name such as "a b" becomes "a_b".
                             std::string name = nameOf(info.param);
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });
