#include "pages/words/WordsPage.h"

#include "dictionary/DictionaryFixture.h"
#include "display/WordPronouncer.h"
#include "pages/words/BookTab.h"
#include "pages/words/EntryView.h"
#include "pages/words/LookupTab.h"
#include "pages/words/WordDialogs.h"
#include "support/Screenshot.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace parvane;
using namespace parvane::test;

namespace {

struct SilentReader : SynthesisReader {
    QStringList spoken;
    void speak(SynthesisUtterance utterance) override { spoken.append(utterance.text); }
    void stopSpeaking() override {}
};

struct Shown {
    DictionaryFiles files;
    QTemporaryDir dir;
    std::shared_ptr<SilentReader> reader = std::make_shared<SilentReader>();
    std::unique_ptr<WordsPage> page;
    Shown() {
        WordsModelOptions options;
        options.bookFile = dir.filePath("单词本/词条.json");
        options.useDefaultDictionary = false;
        options.dictionary = files.mainPath();
        options.store = *Defaults::suite("Parvane.wordsviews." +
                                         QString::number(QDateTime::currentMSecsSinceEpoch()));
        page = std::make_unique<WordsPage>(options, reader);
        page->resize(760, 640);
        page->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(page.get()));
    }
    WordsModel& model() { return page->model(); }
    void type(const QString& text) {
        QLineEdit* field = page->lookupTab()->field();
        field->setFocus();
        field->selectAll();
        bool ascii = true;
        for (QChar c : text)
            ascii = ascii && c.unicode() < 0x80;
        if (ascii)
            QTest::keyClicks(field, text);
        else
            field->insert(text); // typed through an input method
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return !model().loading() && !model().openingTranslation(); }, 5000));
        QApplication::processEvents();
    }
    template <typename T> QList<T*> all(const QString& name) {
        return page->findChildren<T*>(name);
    }
    QStringList texts(const QString& name) {
        QStringList list;
        for (QLabel* label : all<QLabel>(name))
            if (label->isVisibleTo(page.get()))
                list.append(label->text());
        return list;
    }
    QString bookFile() { return dir.filePath("单词本/词条.json"); }
};

QByteArray fileText(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST(WordsPage, TypingShowsSuggestionsAndAnEntryWithItsSensesAndSources) {
    Shown shown;
    EXPECT_EQ(shown.page->lookupTab()->contentKind(), "empty");
    EXPECT_FALSE(shown.page->lookupTab()->searchButton()->isEnabled());
    support::grabToPng(shown.page.get(), "words-empty");

    shown.type("appl");
    EXPECT_EQ(shown.page->lookupTab()->contentKind(), "notFound");
    QStringList suggestions;
    for (QPushButton* button : shown.all<QPushButton>("suggestion"))
        suggestions.append(button->text());
    EXPECT_TRUE(suggestions.contains("apple"));
    support::grabToPng(shown.page.get(), "words-suggestions");

    // A suggestion goes into the field and is searched.
    for (QPushButton* button : shown.all<QPushButton>("suggestion"))
        if (button->text() == "apple") {
            button->click();
            break;
        }
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shown.model().loading(); }, 5000));
    QApplication::processEvents();
    EXPECT_EQ(shown.page->lookupTab()->field()->text(), "apple");
    EXPECT_EQ(shown.page->lookupTab()->contentKind(), "entry");
    EXPECT_EQ(shown.texts("headword"), QStringList{"apple"});
    EXPECT_EQ(shown.texts("phonetic"), QStringList{"/ˈæpl/"});
    EXPECT_EQ(shown.texts("gloss"),
              (QStringList{"fruit with red or yellow or green skin", "native Eurasian tree"}));
    EXPECT_TRUE(shown.texts("english").isEmpty()) << "senses replace the plain definition";
    EXPECT_EQ(shown.texts("example"), (QStringList{"an apple a day", "apple pie"}));
    QStringList sources;
    for (QPushButton* button : shown.all<QPushButton>("source"))
        sources.append(button->text());
    EXPECT_EQ(sources, (QStringList{"ECDICT", "Princeton WordNet"}));
    support::grabToPng(shown.page.get(), "words-entry");

    // The voices speak the headword.
    shown.page->findChild<QPushButton*>("en-GB")->click();
    EXPECT_EQ(shown.reader->spoken, QStringList{"apple"});

    // An inflected form names the query above its base's entry.
    shown.type("\b\b\b\b\bran");
    EXPECT_EQ(shown.texts("otherWordNote"), QStringList{"「ran」对应的词条"});
}

TEST(WordsPage, AChineseQueryListsEnglishWordsAndOpensACedictRow) {
    Shown shown;
    shown.type("苹果");
    EXPECT_EQ(shown.page->lookupTab()->contentKind(), "translations");
    const int rows = int(shown.all<QPushButton>("translationRow").size());
    EXPECT_EQ(rows, shown.model().result().translations.size());
    EXPECT_EQ(shown.texts("resultCount"), QStringList{QString("%1 个结果").arg(rows)});
    QStringList sources;
    for (QPushButton* button : shown.all<QPushButton>("source"))
        sources.append(button->text());
    EXPECT_EQ(sources, (QStringList{"CC-CEDICT", "ECDICT"}));
    support::grabToPng(shown.page.get(), "words-chinese");

    shown.all<QPushButton>("translationRow").first()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shown.model().openingTranslation(); }, 5000));
    QApplication::processEvents();
    EXPECT_EQ(shown.page->lookupTab()->contentKind(), "translationEntry");
    QStringList entrySources;
    for (QPushButton* button : shown.all<QPushButton>("source"))
        entrySources.append(button->text());
    EXPECT_EQ(entrySources, (QStringList{"ECDICT", "Princeton WordNet", "CC-CEDICT"}));

    // Save it into a folder through the sheet.
    ASSERT_TRUE(shown.model().book().createFolder("Fruit", std::nullopt));
    shown.page->findChild<QPushButton*>("saveToBook")->click();
    QApplication::processEvents();
    ASSERT_TRUE(shown.page->saveSheet());
    QComboBox* picker = shown.page->saveSheet()->picker();
    EXPECT_EQ(picker->count(), 2);
    picker->setCurrentIndex(1);
    support::grabToPng(shown.page->saveSheet(), "words-save-sheet");
    QTest::keyClick(shown.page->saveSheet(), Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_FALSE(shown.model().saveEntry());
    EXPECT_TRUE(fileText(shown.bookFile()).contains("\"cedictMatch\":\"苹果\""));
    EXPECT_EQ(shown.texts("feedback"), QStringList{"已加入单词本"});

    shown.page->findChild<QPushButton*>("backButton")->click();
    QApplication::processEvents();
    EXPECT_EQ(shown.page->lookupTab()->contentKind(), "translations");
}

TEST(WordsPage, TheBookTabWalksFoldersMasksRowsAndRemovesWords) {
    Shown shown;
    WordsModel& model = shown.model();
    ASSERT_TRUE(model.createFolder("Unit 10"));
    ASSERT_TRUE(model.createFolder("unit 2"));
    ASSERT_TRUE(model.createFolder("Unit 1"));
    VocabularyEntry apple = VocabularyEntry::custom("apple");
    apple.chinese = "n. 苹果";
    ASSERT_TRUE(model.book().add(apple, std::nullopt));
    ASSERT_TRUE(model.book().add(VocabularyEntry::custom("Banana"), std::nullopt));
    shown.page->findChild<QPushButton*>("tab:单词本")->click();
    QApplication::processEvents();
    QStringList folders;
    for (QPushButton* row : shown.all<QPushButton>("folderRow"))
        folders.append(row->findChildren<QLabel*>().at(1)->text());
    EXPECT_EQ(folders, (QStringList{"Unit 1", "unit 2", "Unit 10"}));
    EXPECT_EQ(shown.texts("wordChinese"), (QStringList{"n. 苹果", "暂无中文释义"}));
    support::grabToPng(shown.page.get(), "words-book");

    // Cover the English: every row offers to show it; one reveal uncovers that row.
    shown.page->findChild<QPushButton*>("mask:遮挡英文")->click();
    QApplication::processEvents();
    EXPECT_EQ(shown.all<QPushButton>("revealEnglish").size(), 2);
    shown.all<QPushButton>("revealEnglish").first()->click();
    QApplication::processEvents();
    EXPECT_EQ(shown.texts("wordEnglish"), QStringList{"apple"});
    support::grabToPng(shown.page.get(), "words-book-masked");
    shown.page->findChild<QPushButton*>("mask:全部显示")->click();
    QApplication::processEvents();

    // Into Unit 1, three levels deep: the breadcrumbs name the path.
    shown.all<QPushButton>("folderRow").first()->click();
    QApplication::processEvents();
    ASSERT_TRUE(model.createFolder("Verbs"));
    model.openFolder(model.subfolders().first().id);
    ASSERT_TRUE(model.createFolder("Irregular"));
    model.openFolder(model.subfolders().first().id);
    QApplication::processEvents();
    QStringList crumbs;
    for (QPushButton* crumb : shown.all<QPushButton>("crumb"))
        crumbs.append(crumb->text());
    EXPECT_EQ(crumbs, (QStringList{"单词本", "Unit 1", "Verbs", "Irregular"}));
    EXPECT_TRUE(shown.page->findChild<QWidget*>("emptyBook"));
    shown.all<QPushButton>("crumb").first()->click();
    QApplication::processEvents();

    // Removal takes the word out of the list and the file.
    model.book().removeWord(model.folderWords().first());
    QApplication::processEvents();
    EXPECT_EQ(shown.texts("wordEnglish"), QStringList{"Banana"});
    EXPECT_FALSE(fileText(shown.bookFile()).contains("\"apple\""));

    // The details sheet shows the stored entry without a save button.
    shown.all<QPushButton>("details").first()->click();
    QApplication::processEvents();
    ASSERT_TRUE(shown.page->wordSheet());
    EXPECT_FALSE(shown.page->wordSheet()->findChild<QPushButton*>("saveToBook"));
    support::grabToPng(shown.page->wordSheet(), "words-detail-sheet");
    shown.page->wordSheet()->reject();
    QApplication::processEvents();
    EXPECT_FALSE(model.selectedWord());
}

TEST(WordsPage, TheAddWordDialogStoresTheWordInTheOpenFolder) {
    Shown shown;
    shown.page->findChild<QPushButton*>("tab:单词本")->click();
    shown.page->findChild<QPushButton*>("addWord")->click();
    ASSERT_TRUE(shown.page->prompt());
    QTest::keyClicks(shown.page->prompt()->field(), "  pear ");
    support::grabToPng(shown.page->prompt(), "words-add-dialog");
    shown.page->prompt()->confirmButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown.model().feedback() == "已加入单词本"; }, 5000));
    QApplication::processEvents();
    EXPECT_EQ(shown.texts("wordEnglish"), QStringList{"pear"});
    EXPECT_TRUE(fileText(shown.bookFile()).contains("\"phonetic\":\"peə\""));

    // A damaged book file is reported and kept.
    QFile file(shown.bookFile());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("oops");
    file.close();
    shown.page->findChild<QPushButton*>("newFolder")->click();
    QTest::keyClicks(shown.page->prompt()->field(), "Fruit");
    shown.page->prompt()->confirmButton()->click();
    QApplication::processEvents();
    EXPECT_EQ(shown.texts("bookError"), QStringList{"单词本读取失败，原文件仍在本机。"});
    EXPECT_EQ(fileText(shown.bookFile()), "oops");
}

TEST(WordsPage, LinksOpenOnlyForWebAddresses) {
    QList<QUrl> opened;
    EntryView::linkOpener() = [&](const QUrl& url) { opened.append(url); };
    EXPECT_TRUE(EntryView::openLink(QUrl("https://www2.nzqa.govt.nz/ncea/")));
    EXPECT_TRUE(EntryView::openLink(QUrl("http://example.org/")));
    for (const char* refused :
         {"file:///etc/passwd", "javascript:alert(1)", "ftp://x/", "notalink"})
        EXPECT_FALSE(EntryView::openLink(QUrl(refused))) << refused;
    EXPECT_EQ(opened.size(), 2);

    VocabularyEntry glossary = VocabularyEntry::custom("NCEA");
    glossary.glossaryReference = QUrl("https://www2.nzqa.govt.nz/ncea/");
    EXPECT_EQ(EntryView::sourceNames(glossary), QStringList{"NZQA · NCEA"});
    VocabularyEntry cedictOnly = VocabularyEntry::custom("kumquat");
    cedictOnly.chinese = cedictOnly.cedictMatch.emplace("金桔");
    EXPECT_EQ(EntryView::sourceNames(cedictOnly), QStringList{"CC-CEDICT"});
    EXPECT_EQ(EntryView::sourceNames(VocabularyEntry::custom("serendipity")),
              QStringList{"ECDICT"});
}
