/*
 * Checks the file names proposed for exported transcripts: the title, a separator and the shown
 * side in the interface language, with characters unfit for a file name replaced.
 */
#include "display/TranscriptExport.h"

#include "workspace/AccountWorkspace.h"

#include <gtest/gtest.h>

namespace parvane {
namespace {

// Sets the interface language for one scope. The destructor removes the setting and does not bring
// back an earlier value.
struct LanguageScope {
    explicit LanguageScope(const char* raw) {
        AccountWorkspace::defaults().setString(QStringLiteral("parvaneInterfaceLanguage"),
                                               QString::fromLatin1(raw));
    }
    ~LanguageScope() {
        AccountWorkspace::defaults().remove(QStringLiteral("parvaneInterfaceLanguage"));
    }
};

TEST(TranscriptExportTest, NamesEndInTheShownSideAndAreSafe) {
    LanguageScope language("zh-Hans");
    EXPECT_EQ(
        TranscriptExport::lessonFileName(QString::fromUtf8("数学"), TranscriptLanguage::translated),
        QString::fromUtf8("数学 · 译文"));
    EXPECT_EQ(
        TranscriptExport::lessonFileName(QString::fromUtf8("数学"), TranscriptLanguage::original),
        QString::fromUtf8("数学 · 原文"));
    // An empty title is replaced by a default name.
    EXPECT_EQ(TranscriptExport::liveFileName(QString(), TranscriptLanguage::original),
              QString::fromUtf8("岚笺全文 · 原文"));
    // Slashes, the tab and the line break each become a hyphen, while the leading dots stay.
    EXPECT_EQ(TranscriptExport::lessonFileName(QStringLiteral("../a/b\tc\nd"),
                                               TranscriptLanguage::original),
              QString::fromUtf8("..-a-b-c-d · 原文"));
    // Overwrites the value set by the first scope, which is still alive; both then remove the same
    // key.
    LanguageScope english("en-GB");
    EXPECT_NE(
        TranscriptExport::lessonFileName(QStringLiteral("Maths"), TranscriptLanguage::translated),
        QString::fromUtf8("Maths · 译文"))
        << "the side follows the interface language";
}

} // namespace
} // namespace parvane
