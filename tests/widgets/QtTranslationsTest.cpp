// Qt's own texts in the interface language: the standard buttons of Qt's dialogs, relabelled by
// the one language-change broadcast; our own buttons through the catalog; file dialogs that open
// in the user's documents folder.
#include "widgets/QtTranslations.h"

#include "widgets/FileChooser.h"
#include "widgets/LanguageChangeRelay.h"
#include "workspace/AccountWorkspace.h"
#include "workspace/Preferences.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>
#include <gtest/gtest.h>

namespace parvane {
namespace {

// Only stores the choice; the button test follows it with a broadcast before it looks at any text.
void useLanguage(InterfaceLanguage language) {
    Preferences::write(AccountWorkspace::defaults(), Preferences::interfaceLanguage, language);
}

class QtTranslationsTest : public ::testing::Test {
protected:
    QtTranslationsTest() { QtTranslations::install(); }
    // The stored preference outlives a test, so it is put back even when an ASSERT left the body
    // early.
    ~QtTranslationsTest() override { useLanguage(InterfaceLanguage::simplified); }
};

TEST_F(QtTranslationsTest, QtsOwnButtonsSpeakTheInterfaceLanguageAndFollowItsChanges) {
    // Made once, before the first change, so the same buttons must take on each language in turn.
    QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    // Simplified comes first and last, so the way back is checked too. Cancel reads the same in
    // both Chinese scripts; only OK tells them apart.
    const struct {
        InterfaceLanguage language;
        const char* cancel;
        const char* ok;
    } cases[] = {
        {InterfaceLanguage::simplified, "取消", "确定"},
        {InterfaceLanguage::english, "Cancel", "OK"},
        {InterfaceLanguage::traditional, "取消", "確定"},
        {InterfaceLanguage::simplified, "取消", "确定"},
    };
    for (const auto& c : cases) {
        useLanguage(c.language);
        LanguageChangeRelay::broadcast();
        // No event loop runs here, so events still queued for the box are delivered by hand before
        // its texts are read.
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"),
                  QString::fromUtf8(c.cancel))
            << int(c.language);
        // A button's text may carry an & that marks its shortcut key.
        EXPECT_EQ(box.button(QDialogButtonBox::Cancel)->text().remove(u'&'),
                  QString::fromUtf8(c.cancel))
            << int(c.language);
        EXPECT_EQ(box.button(QDialogButtonBox::Ok)->text().remove(u'&'), QString::fromUtf8(c.ok))
            << int(c.language);
    }
}

TEST_F(QtTranslationsTest, FileDialogsOpenInTheDocumentsFolderInTheInterfaceLanguage) {
    useLanguage(InterfaceLanguage::simplified);
    QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // canonicalPath() is empty for a folder that does not exist, which would spoil the comparison
    // below.
    ASSERT_TRUE(QDir().mkpath(documents));
    QWidget window;
    window.show();
    FileRequest request;
    request.title = QStringLiteral("导入");
    QtFileChooser chooser;
    // The outer optional tells whether the callback came, the inner one whether it brought a path.
    std::optional<std::optional<QString>> answer;
    chooser.openFile(&window, request, [&](std::optional<QString> path) { answer = path; });
    auto* dialog = window.findChild<QFileDialog*>();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(QDir(dialog->directory()).canonicalPath(), QDir(documents).canonicalPath());
    // A QFileDialog given no folder starts in the working directory, so this shows that one was
    // set.
    EXPECT_NE(QDir(dialog->directory()).canonicalPath(), QDir::current().canonicalPath());
    auto* buttons = dialog->findChild<QDialogButtonBox*>();
    ASSERT_TRUE(buttons);
    EXPECT_EQ(buttons->button(QDialogButtonBox::Cancel)->text().remove(u'&'), "取消");
    // The answer is read on the next line, so the callback has to run inside reject().
    dialog->reject();
    ASSERT_TRUE(answer.has_value());
    EXPECT_FALSE(answer->has_value());
}

} // namespace
} // namespace parvane
