/*
 * Checks which language code is chosen for one side of a transcript and how that side's captions
 * become a paragraph. A code carried by a caption comes first, then the language named in the
 * direction label, and "en" when neither helps. Both tests build their input with the same helper,
 * whose captions carry no code unless one is passed.
 */
#include "records/TranscriptText.h"

#include <gtest/gtest.h>

namespace parvane {
namespace {

QString u(const char* text) {
    return QString::fromUtf8(text);
}

// Each caption gets its own random id, so two with the same text stay distinct. A code left at
// nullopt leaves the choice to other captions or the label.
Caption caption(const char* original, const char* translation,
                std::optional<QString> sourceLanguage = std::nullopt,
                std::optional<QString> targetLanguage = std::nullopt) {
    Caption c;
    c.id = QUuid::createUuid();
    c.original = u(original);
    c.translation = u(translation);
    c.sourceLanguage = std::move(sourceLanguage);
    c.targetLanguage = std::move(targetLanguage);
    return c;
}

TEST(TranscriptText, LanguageCodeChoice) {
    const QString english = u("英式英语 → 简体中文");
    // No codes here, so the label alone decides in the rows that use this list.
    const QList<Caption> plain = {caption("Hello", "你好"), caption("Good morning", "早上好")};
    struct Case {
        const char* name;
        QList<Caption> captions;
        QString direction;
        TranscriptLanguage side;
        QString code;
    };
    // In "first caption with a code wins" the first caption has none, the second gives "ja-JP" and
    // the third's "ko" is not reached. In the row after it, the first caption's "ja-JP" belongs to
    // the translated side, so the original side goes on to "de".
    const Case cases[] = {
        {"fixed pair, original", plain, english, TranscriptLanguage::original, u("en")},
        {"fixed pair, translated", plain, english, TranscriptLanguage::translated, u("zh")},
        {"Mandarin pair, original", plain, u("普通话 → 英语"), TranscriptLanguage::original,
         u("zh")},
        {"first caption with a code wins",
         {caption("a", "b"), caption("c", "d", u("en-US"), u("ja-JP")),
          caption("e", "f", u("fr"), u("ko"))},
         english,
         TranscriptLanguage::translated,
         u("ja-JP")},
        {"source code for the original side",
         {caption("a", "b", std::nullopt, u("ja-JP")), caption("c", "d", u("de"), std::nullopt)},
         english,
         TranscriptLanguage::original,
         u("de")},
        {"unknown label falls back to en", plain, u("火星语 → 金星语"),
         TranscriptLanguage::translated, u("en")},
        {"empty label, no captions", {}, u(""), TranscriptLanguage::original, u("en")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TranscriptText::languageCode(c.captions, c.direction, c.side), c.code) << c.name;
}

TEST(TranscriptText, ParagraphOfEachSide) {
    const QString english = u("英式英语 → 简体中文");
    // The last caption has only an ellipsis on one side and nothing on the other, so it adds no
    // text and no stray mark to either paragraph.
    const QList<Caption> captions = {caption("Hello there,", "你好，"),
                                     caption("How are you?", "你好吗"), caption("…", "")};
    EXPECT_EQ(TranscriptText::paragraph(captions, english, TranscriptLanguage::original),
              u("Hello there. How are you?"));
    EXPECT_EQ(TranscriptText::paragraph(captions, english, TranscriptLanguage::translated),
              u("你好。你好吗。"));
    // The draft loses its outer spaces, keeps the inner one and gets no "。".
    EXPECT_EQ(TranscriptText::paragraph(captions, english, TranscriptLanguage::translated,
                                        u(" 我 很好 ")),
              u("你好。你好吗。我 很好"));

    // Only the second caption names a language, yet both lines end in "。" and join without a
    // space.
    QList<Caption> japanese = {caption("Hi", "こんにちは"),
                               caption("Yes", "はい", std::nullopt, u("ja-JP"))};
    EXPECT_EQ(TranscriptText::paragraph(japanese, english, TranscriptLanguage::translated),
              u("こんにちは。はい。"));
    EXPECT_EQ(TranscriptText::paragraph({}, english, TranscriptLanguage::original), u(""));
}

} // namespace
} // namespace parvane
