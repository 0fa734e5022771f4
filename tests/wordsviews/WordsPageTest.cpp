/*
 * Drives the dictionary page through typed keys, clicks, menus and accessibility actions, then
 * checks the widgets, the model behind them and the book file on disk. `Shown` builds the page
 * over fixture databases and a temporary book folder. A query goes from the field to the model, is
 * looked up on a pool thread, and comes back as rows that an `EntryView` fills over several event
 * loop turns, so checks on an answer first wait for the model and then for the views. Where a test
 * must see the state before the answer, it holds the thread pool or waits for the model alone. The
 * slice budget, the link opener and the interface language are shared beyond one page, so a test
 * that changes them affects what runs after it.
 */
#include "pages/words/WordsPage.h"

#include "dictionary/DictionaryFixture.h"
#include "display/WordPronouncer.h"
#include "pages/words/BookTab.h"
#include "pages/words/EntryView.h"
#include "pages/words/LookupTab.h"
#include "pages/words/WordDialogs.h"
#include "support/HeldThreadPool.h"
#include "support/Screenshot.h"
#include "support/Wait.h"
#include "widgets/LineLimitedLabel.h"
#include "workspace/AccountWorkspace.h"
#include "workspace/Preferences.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>

using namespace parvane;
using namespace parvane::test;

namespace {

// Takes the place of the speech engine: the text of an utterance is kept, its voice and rate are
// dropped, and no sound is made.
struct SilentReader : SynthesisReader {
    QStringList spoken;
    void speak(SynthesisUtterance utterance) override { spoken.append(utterance.text); }
    // Empty because the pronouncer stops the previous speech before it speaks; recording that
    // would put entries between the texts in `spoken`.
    void stopSpeaking() override {}
};

// A visible page with its own files. Members are destroyed in reverse order, so `page` goes first,
// while the reader, the temporary folder and the fixture databases it was built on still exist.
// Keep `page` last.
struct Shown {
    DictionaryFiles files;
    QTemporaryDir dir;
    std::shared_ptr<SilentReader> reader = std::make_shared<SilentReader>();
    std::unique_ptr<WordsPage> page;
    /// `beforeShowing` gets the book file's path before the page is made, to place a book.
    explicit Shown(const std::function<void(const QString&)>& beforeShowing = {}) {
        // The members above are already constructed here, so the temporary folder exists, but the
        // page does not: what the callback writes is on disk before the model is made. The default
        // empty function converts to false and is skipped.
        if (beforeShowing)
            beforeShowing(dir.filePath("单词本/词条.json"));
        WordsModelOptions options;
        options.bookFile = dir.filePath("单词本/词条.json");
        // With the default dictionary off, lookups depend on the fixture path set next and not on
        // what is installed on the machine.
        options.useDefaultDictionary = false;
        options.dictionary = files.mainPath();
        // The time in milliseconds gives the suite a name of its own per run, so a choice stored
        // earlier, such as the mask, does not decide how this page starts.
        options.store = *Defaults::suite("Parvane.wordsviews." +
                                         QString::number(QDateTime::currentMSecsSinceEpoch()));
        page = std::make_unique<WordsPage>(options, reader);
        page->resize(760, 640);
        page->show();
        // EXPECT and not ASSERT: a fatal GoogleTest assertion returns from the enclosing function
        // with a value expression, which a constructor does not allow.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(page.get()));
    }
    WordsModel& model() { return page->model(); }
    // Replaces the whole text of the field, because what is typed goes over the selection. Callers
    // that start with several "\b" need just the first one: it deletes the selection, and the
    // others meet an empty field. A string of "\b" alone is how a test empties the field, since an
    // empty string would send no key.
    void type(const QString& text) {
        QLineEdit* field = page->lookupTab()->field();
        field->setFocus();
        field->selectAll();
        bool ascii = true;
        for (QChar c : text)
            ascii = ascii && c.unicode() < 0x80;
        // QTest sends each character as a Latin-1 key, which Chinese characters do not have. ASCII
        // text therefore arrives key by key, with a query for each change, while other text is
        // inserted in one step.
        if (ascii)
            QTest::keyClicks(field, text);
        else
            field->insert(text); // typed through an input method
        settle();
    }
    // Waits for the answer and for every entry view to have all its parts in place.
    void settle() {
        // A failed wait returns from this helper alone; the test that called it is marked as
        // failed but runs on to its next line.
        ASSERT_TRUE(support::waitFor([&] {
            // The model comes first: until its answer is in, a view may still be complete with the
            // previous entry. With no entry view on the page, as for a list of suggestions, the
            // loop below finds nothing to wait for.
            if (model().loading() || model().openingTranslation())
                return false;
            for (EntryView* view : page->findChildren<EntryView*>())
                if (!view->complete())
                    return false;
            return true;
        }));
        // Lets the layout requests posted by the last rows run, so that sizes and positions read
        // afterwards are final.
        QApplication::processEvents();
    }
    // Finds widgets at any depth, hidden ones included. Use `texts` or `buttons` where rows kept
    // out of sight must not count.
    template <typename T> QList<T*> all(const QString& name) {
        return page->findChildren<T*>(name);
    }
    // Visible relative to the page, so the result does not depend on the window being exposed. The
    // order is that of the object tree, depth first, which is what the expected lists in the tests
    // are compared with.
    QStringList texts(const QString& name) {
        QStringList list;
        for (QLabel* label : all<QLabel>(name))
            if (label->isVisibleTo(page.get()))
                list.append(label->text());
        return list;
    }
    // Counts push buttons alone: a source without a link is a label and shows up in
    // `texts("source")` instead. The text is the raw one, with any mnemonic escapes; `seenText`
    // gives the one a person reads.
    QStringList buttons(const QString& name) {
        QStringList list;
        for (QPushButton* button : all<QPushButton>(name))
            if (button->isVisibleTo(page.get()))
                list.append(button->text());
        return list;
    }
    QString bookFile() { return dir.filePath("单词本/词条.json"); }
};

// A file that cannot be opened gives an empty array, the same as an empty file.
QByteArray fileText(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Follows one search from the empty page through "appl", which has no entry but has suggestions,
// to the entry of "apple" reached by clicking a suggestion, and then to an inflected form.
TEST(WordsPage, TypingShowsSuggestionsAndAnEntryWithItsSensesAndSources) {
    Shown shown;
    EXPECT_EQ(shown.page->lookupTab()->contentKind(), "empty");
    // An empty field leaves nothing to search, so the button is off until text is typed.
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
            // The loop ends right after the click: the click starts a new search that replaces
            // this content, so the remaining pointers of the list are not touched again.
            button->click();
            break;
        }
    shown.settle();
    EXPECT_EQ(shown.page->lookupTab()->field()->text(), "apple");
    EXPECT_EQ(shown.page->lookupTab()->contentKind(), "entry");
    EXPECT_EQ(shown.texts("headword"), QStringList{"apple"});
    EXPECT_EQ(shown.texts("phonetic"), QStringList{"/ˈæpl/"});
    // The glosses come from the word's WordNet senses, which is also why Princeton WordNet stands
    // among the sources below.
    EXPECT_EQ(shown.texts("gloss"),
              (QStringList{"fruit with red or yellow or green skin", "native Eurasian tree"}));
    EXPECT_TRUE(shown.texts("english").isEmpty()) << "senses replace the plain definition";
    EXPECT_EQ(shown.texts("example"), (QStringList{"an apple a day", "apple pie"}));
    EXPECT_EQ(shown.buttons("source"), (QStringList{"ECDICT", "Princeton WordNet"}));
    support::grabToPng(shown.page.get(), "words-entry");

    // The voices speak the headword.
    shown.page->findChild<QPushButton*>("en-GB")->click();
    // The request passes through the real `WordPronouncer`, which refuses a variety that has no
    // voice, so an en-GB voice has to be installed for the text to reach the reader.
    EXPECT_EQ(shown.reader->spoken, QStringList{"apple"});

    // An inflected form names the query above its base's entry.
    shown.type("\b\b\b\b\bran");
    // "ran" leads to the entry of "run". The note names the query and not the headword, so the
    // user sees why another word is shown.
    EXPECT_EQ(shown.texts("otherWordNote"), QStringList{"「ran」对应的词条"});
}

// Measures the Chinese text of the result rows as laid out: one text far too long for two lines,
// and short ones whose punctuation must not change the row height.
TEST(WordsPage, AChineseResultShowsAtMostTwoWholeLinesAndMarksACutTextWithAnEllipsis) {
    Shown shown;
    // The piece has 16 characters, so the twelve copies make 192, well past what two lines hold at
    // this window width.
    const QString longText = QString("[网络] 附录；苹果；应用程式；").repeated(12);
    // The text is joined into the SQL as it stands, which works because it contains no apostrophe.
    // Both words also get a row under 苹果, so that one query lists them.
    shown.files.alterMain("INSERT INTO dictionary VALUES ('app', 'app', '', '" + longText.toUtf8() +
                          "', '');\n"
                          "INSERT INTO chinese VALUES ('app', '苹果', 50);\n"
                          "INSERT INTO dictionary VALUES ('as expected', 'as expected', '', "
                          "'（不出所料）；果然；苹果', '');\n"
                          "INSERT INTO chinese VALUES ('as expected', '苹果', 40);\n");
    shown.type("苹果");
    ASSERT_EQ(shown.page->lookupTab()->contentKind(), "translations");
    QHash<QString, LineLimitedLabel*> chinese;
    QHash<QString, QWidget*> rows;
    for (QPushButton* row : shown.all<QPushButton>("translationRow")) {
        auto* text = row->findChild<LineLimitedLabel*>("translationChinese");
        ASSERT_TRUE(text);
        // The first label of a row carries the English word; it is the common key of both hashes,
        // so a text found in one can be traced to its row in the other.
        const QString word = row->findChildren<QLabel*>().first()->text();
        chinese.insert(word, text);
        rows.insert(word, row);
    }
    // `QHash::value` returns a null pointer for a missing key, and the lines below dereference
    // what it gives for "app".
    ASSERT_TRUE(chinese.contains("app") && chinese.contains("as expected"));

    // The long text: two lines, the second cut with "…", both whole inside the label.
    LineLimitedLabel* cut = chinese.value("app");
    const QStringList lines = cut->linesAt(cut->width());
    ASSERT_EQ(lines.size(), 2) << lines.join(" | ").toStdString();
    EXPECT_TRUE(longText.startsWith(lines.first())) << lines.first().toStdString();
    EXPECT_TRUE(lines.last().endsWith(QChar(0x2026))) << lines.last().toStdString();
    // A label can report two lines and still be given the height of one, so the height it really
    // got is compared with the height its text needs.
    EXPECT_GE(cut->height(), cut->heightForWidth(cut->width())) << "the second line is clipped";

    // One-line texts, with full-width punctuation or without, make rows of one height.
    QList<int> oneLineHeights;
    // The number of lines is taken at the actual width of each label. The long text is left out
    // here, as its row is meant to be taller.
    for (auto it = chinese.cbegin(); it != chinese.cend(); ++it)
        if (it.value()->linesAt(it.value()->width()).size() == 1)
            oneLineHeights.append(rows.value(it.key())->height());
    // Makes the comparison meaningful, and keeps the iterators from `minmax_element`
    // dereferenceable, which they are not for an empty list.
    ASSERT_GE(oneLineHeights.size(), 3);
    const auto [low, high] = std::minmax_element(oneLineHeights.cbegin(), oneLineHeights.cend());
    // Two pixels of play are allowed: heights of 40 and 42 pass, 40 and 43 do not.
    EXPECT_LE(*high - *low, 2) << "rows of one line differ in height";
    EXPECT_GT(rows.value("app")->height(), *high) << "the row of two lines is no taller";
    support::grabToPng(shown.page.get(), "words-chinese-long");
}

// Takes a Chinese query through its list, an opened row, the save sheet and back, checking that
// the sources follow what is on display.
TEST(WordsPage, AChineseQueryListsEnglishWordsAndOpensACedictRow) {
    Shown shown;
    shown.type("苹果");
    EXPECT_EQ(shown.page->lookupTab()->contentKind(), "translations");
    const int rows = int(shown.all<QPushButton>("translationRow").size());
    // Rows are counted from the widgets and compared with the model, so a result without a row, or
    // a row left from before, shows up as a difference.
    EXPECT_EQ(rows, shown.model().result().translations.size());
    EXPECT_EQ(shown.texts("resultCount"), QStringList{QString("%1 个结果").arg(rows)});
    EXPECT_EQ(shown.buttons("source"), (QStringList{"CC-CEDICT", "ECDICT"}));
    support::grabToPng(shown.page.get(), "words-chinese");

    shown.all<QPushButton>("translationRow").first()->click();
    shown.settle();
    EXPECT_EQ(shown.page->lookupTab()->contentKind(), "translationEntry");
    // The sources now belong to the opened entry and no longer to the list: its senses add
    // WordNet, and the matched Chinese text keeps CC-CEDICT.
    EXPECT_EQ(shown.buttons("source"), (QStringList{"ECDICT", "Princeton WordNet", "CC-CEDICT"}));

    // Save it into a folder through the sheet.
    ASSERT_TRUE(shown.model().book().createFolder("Fruit", std::nullopt));
    shown.page->findChild<QPushButton*>("saveToBook")->click();
    QApplication::processEvents();
    ASSERT_TRUE(shown.page->saveSheet());
    QComboBox* picker = shown.page->saveSheet()->picker();
    // Two choices: the top of the book and the folder just created. Index 1 is therefore "Fruit".
    EXPECT_EQ(picker->count(), 2);
    picker->setCurrentIndex(1);
    support::grabToPng(shown.page->saveSheet(), "words-save-sheet");
    // Return alone must confirm the sheet, without a click on its button.
    QTest::keyClick(shown.page->saveSheet(), Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_FALSE(shown.model().saveEntry());
    // The matched Chinese text is stored with the word, so the book can still name CC-CEDICT as a
    // source later. The match is on the exact JSON, without spaces around the colon.
    EXPECT_TRUE(fileText(shown.bookFile()).contains("\"cedictMatch\":\"苹果\""));
    EXPECT_EQ(shown.texts("feedback"), QStringList{"已加入单词本"});

    shown.page->findChild<QPushButton*>("backButton")->click();
    QApplication::processEvents();
    // The model kept the list behind the opened entry, so going back needs no new lookup and no
    // wait.
    EXPECT_EQ(shown.page->lookupTab()->contentKind(), "translations");
}

// Walks through the book in one session. Later steps rely on the earlier ones: the mask is taken
// off again and the first breadcrumb leads back to the top before the word list is checked.
TEST(WordsPage, TheBookTabWalksFoldersMasksRowsAndRemovesWords) {
    Shown shown;
    WordsModel& model = shown.model();
    // Created in an order that is neither alphabetical nor numeric, so the expected "Unit 1",
    // "unit 2", "Unit 10" can come just from sorting that ignores case and compares the numbers by
    // value.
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
    // The folder's name is the second label of its row, hence index 1.
    for (QPushButton* row : shown.all<QPushButton>("folderRow"))
        folders.append(row->findChildren<QLabel*>().at(1)->text());
    EXPECT_EQ(folders, (QStringList{"Unit 1", "unit 2", "Unit 10"}));
    // "Banana" was added as a bare word, so its row shows the placeholder for a missing Chinese
    // definition.
    EXPECT_EQ(shown.texts("wordChinese"), (QStringList{"n. 苹果", "暂无中文释义"}));
    support::grabToPng(shown.page.get(), "words-book");

    // Cover the English: every row offers to show it; one reveal uncovers that row.
    shown.page->findChild<QPushButton*>("mask:遮挡英文")->click();
    QApplication::processEvents();
    EXPECT_EQ(shown.all<QPushButton>("revealEnglish").size(), 2);
    shown.all<QPushButton>("revealEnglish").first()->click();
    QApplication::processEvents();
    // The first row is "apple", since the words are sorted too. "Banana" is still covered and so
    // missing from the visible labels.
    EXPECT_EQ(shown.texts("wordEnglish"), QStringList{"apple"});
    support::grabToPng(shown.page.get(), "words-book-masked");
    // Without this the later check for "Banana" would find its English label still hidden by the
    // mask.
    shown.page->findChild<QPushButton*>("mask:全部显示")->click();
    QApplication::processEvents();

    // Into Unit 1, three levels deep: the breadcrumbs name the path.
    shown.all<QPushButton>("folderRow").first()->click();
    QApplication::processEvents();
    ASSERT_TRUE(model.createFolder("Verbs"));
    // `createFolder` puts the folder inside the open one, so the first subfolder is the one just
    // made. Opening it each time builds Unit 1 / Verbs / Irregular.
    model.openFolder(model.subfolders().first().id);
    ASSERT_TRUE(model.createFolder("Irregular"));
    model.openFolder(model.subfolders().first().id);
    QApplication::processEvents();
    QStringList crumbs;
    for (QPushButton* crumb : shown.all<QPushButton>("crumb"))
        crumbs.append(crumb->text());
    EXPECT_EQ(crumbs, (QStringList{"单词本", "Unit 1", "Verbs", "Irregular"}));
    // The innermost folder has neither words nor subfolders, which is the case the empty state is
    // for.
    EXPECT_TRUE(shown.page->findChild<QWidget*>("emptyBook"));
    shown.all<QPushButton>("crumb").first()->click();
    QApplication::processEvents();

    // Removal takes the word out of the list and the file.
    model.book().removeWord(model.folderWords().first());
    QApplication::processEvents();
    EXPECT_EQ(shown.texts("wordEnglish"), QStringList{"Banana"});
    // The quotes are part of the search, so this looks for the complete JSON string and not for
    // the letters inside some longer text.
    EXPECT_FALSE(fileText(shown.bookFile()).contains("\"apple\""));

    // The details sheet shows the stored entry without a save button.
    shown.all<QPushButton>("details").first()->click();
    QApplication::processEvents();
    ASSERT_TRUE(shown.page->wordSheet());
    // The word is already in the book, so the sheet has nothing to offer for saving.
    EXPECT_FALSE(shown.page->wordSheet()->findChild<QPushButton*>("saveToBook"));
    // A screen reader names the window after its word.
    EXPECT_EQ(
        QAccessible::queryAccessibleInterface(shown.page->wordSheet())->text(QAccessible::Name),
        QStringLiteral("Banana"));
    support::grabToPng(shown.page->wordSheet(), "words-detail-sheet");
    shown.page->wordSheet()->reject();
    QApplication::processEvents();
    // Closing the sheet must also clear the selection in the model; otherwise the two would
    // disagree about whether a word is open.
    EXPECT_FALSE(model.selectedWord());
}

// Adds a word through the dialog, then damages the file behind the model's back to see how the
// next change treats it.
TEST(WordsPage, TheAddWordDialogStoresTheWordInTheOpenFolder) {
    Shown shown;
    shown.page->findChild<QPushButton*>("tab:单词本")->click();
    shown.page->findChild<QPushButton*>("addWord")->click();
    ASSERT_TRUE(shown.page->prompt());
    // The spaces around the word are deliberate: the row checked below has to show it trimmed.
    QTest::keyClicks(shown.page->prompt()->field(), "  pear ");
    support::grabToPng(shown.page->prompt(), "words-add-dialog");
    shown.page->prompt()->confirmButton()->click();
    // The word is looked up on a pool thread before it is stored, so the feedback and not the
    // click marks the end of the work.
    ASSERT_TRUE(support::waitFor([&] { return shown.model().feedback() == "已加入单词本"; }));
    QApplication::processEvents();
    EXPECT_EQ(shown.texts("wordEnglish"), QStringList{"pear"});
    // The phonetic text can come just from the dictionary, which proves that the looked-up entry
    // was stored and not the bare word.
    EXPECT_TRUE(fileText(shown.bookFile()).contains("\"phonetic\":\"peə\""));

    // A damaged book file is reported and kept.
    QFile file(shown.bookFile());
    // Truncating leaves four bytes that are no valid JSON, while the model still holds the book it
    // read before.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("oops");
    file.close();
    shown.page->findChild<QPushButton*>("newFolder")->click();
    QTest::keyClicks(shown.page->prompt()->field(), "Fruit");
    shown.page->prompt()->confirmButton()->click();
    QApplication::processEvents();
    EXPECT_EQ(shown.texts("bookError"), QStringList{"单词本读取失败，原文件仍在本机。"});
    // The folder change must not write over a file that could not be read: the damaged content is
    // still there byte for byte, for the user to recover.
    EXPECT_EQ(fileText(shown.bookFile()), "oops");
}

// Checks which addresses `openLink` passes on, and how `sourceNames` derives the sources from an
// entry's fields without a page.
TEST(WordsPage, LinksOpenOnlyForWebAddresses) {
    QList<QUrl> opened;
    // `linkOpener` returns a reference to the function that opens addresses, so assigning to it
    // redirects the links of entry views to this list instead of a browser.
    EntryView::linkOpener() = [&](const QUrl& url) { opened.append(url); };
    EXPECT_TRUE(EntryView::openLink(QUrl("https://www2.nzqa.govt.nz/ncea/")));
    EXPECT_TRUE(EntryView::openLink(QUrl("http://example.org/")));
    // The first three have a scheme other than http or https and "notalink" has none. The last two
    // have an accepted scheme but no host, so testing the scheme alone would let them through.
    for (const char* refused : {"file:///etc/passwd", "javascript:alert(1)", "ftp://x/", "notalink",
                                "http:x", "https:///no-host"})
        EXPECT_FALSE(EntryView::openLink(QUrl(refused))) << refused;
    // Two is the number of accepted addresses above: a refused one must not reach the opener,
    // besides returning false.
    EXPECT_EQ(opened.size(), 2);

    VocabularyEntry glossary = VocabularyEntry::custom("NCEA");
    glossary.glossaryReference = "https://www2.nzqa.govt.nz/ncea/";
    EXPECT_EQ(EntryView::sourceNames(glossary), QStringList{"NZQA · NCEA"});
    VocabularyEntry cedictOnly = VocabularyEntry::custom("kumquat");
    // `emplace` returns a reference to the string it stored, so both fields end up as 金桔. An entry
    // whose Chinese text is nothing but the CC-CEDICT match names CC-CEDICT and leaves ECDICT out.
    cedictOnly.chinese = cedictOnly.cedictMatch.emplace("金桔");
    EXPECT_EQ(EntryView::sourceNames(cedictOnly), QStringList{"CC-CEDICT"});
    EXPECT_EQ(EntryView::sourceNames(VocabularyEntry::custom("serendipity")),
              QStringList{"ECDICT"});
}

namespace {

// A word with many senses, one example each, for the filling over several turns.
QByteArray manySenses(const QString& word, int count) {
    // One dictionary row for the word itself; the loop then adds its senses. The word goes into
    // the SQL and into a JSON list unescaped, so it may contain neither apostrophes nor double
    // quotes.
    QByteArray sql = "INSERT INTO dictionary VALUES ('" + word.toUtf8() + "', '" + word.toUtf8() +
                     "', 'ˈmeni', 'adj. 许多的', '');\n";
    // The ids start at 1000 and the visible numbers at 1: with a count of 80, id 1000 is "sense 1"
    // and id 1079 is "sense 80". The same id links the row in `terms` to the one in `synsets`.
    for (int i = 0; i < count; ++i) {
        const QByteArray id = QByteArray::number(1000 + i);
        sql += "INSERT INTO terms VALUES ('" + word.toUtf8() + "', " + id + ");\n";
        sql += "INSERT INTO synsets VALUES (" + id + ", '形容词', '" + word.toUtf8() + " sense " +
               QByteArray::number(i + 1) + "', '[\"" + word.toUtf8() + " example " +
               QByteArray::number(i + 1) + "\"]');\n";
    }
    return sql;
}

// Sets the time an entry view may spend on filling in one turn, and puts the old value back at the
// end of the scope, also when an ASSERT leaves the test early. It has to be a named variable: a
// temporary would restore the value at the end of its own statement.
struct Budget {
    std::chrono::microseconds saved = EntryView::sliceBudget();
    explicit Budget(std::chrono::microseconds budget) { EntryView::sliceBudget() = budget; }
    ~Budget() { EntryView::sliceBudget() = saved; }
};

// True when `list` is the beginning of `prefix`, not the other way round: "many sense 1" alone
// passes against the full 80 glosses. An empty list passes, and a list longer than `prefix` fails.
bool startsWith(const QStringList& list, const QStringList& prefix) {
    return list.size() <= prefix.size() && prefix.mid(0, list.size()) == list;
}

} // namespace

// Catches the view in the middle of its filling, replaces the entry there, and then fills the long
// one to the end. The checks compare visible rows with a beginning of the expected list, as how
// many are in at a given moment depends on timing.
TEST(WordsPage, ALongEntryIsFilledTurnByTurnAndANewerAnswerNeverShowsItsRows) {
    Shown shown;
    shown.files.alterMain(manySenses("many", 80));
    // With no time at all the budget is used up after one part, which spreads the 80 senses over
    // many turns and leaves the test room to look in between.
    const Budget oneRowATurn(std::chrono::microseconds(0));
    QStringList manyGlosses, manyExamples;
    for (int i = 1; i <= 80; ++i) {
        manyGlosses.append(QString("many sense %1").arg(i));
        manyExamples.append(QString("many example %1").arg(i));
    }

    QLineEdit* field = shown.page->lookupTab()->field();
    // `setText` and not `type`, because `type` would wait until the entry is complete.
    field->setText("many");
    ASSERT_TRUE(support::waitFor([&] { return !shown.model().loading(); }));
    EntryView* view = shown.page->findChild<EntryView*>();
    ASSERT_TRUE(view);
    // The first turn fills a row beside the header; the rest comes in order, one part a turn,
    // and what lies below the rows being filled stays hidden until they are in.
    EXPECT_FALSE(view->complete());
    const QStringList first = shown.texts("gloss");
    // `startsWith` accepts an empty list, so this makes sure that there is a first row to compare.
    EXPECT_FALSE(first.isEmpty());
    EXPECT_TRUE(startsWith(first, manyGlosses)) << first.join(", ").toStdString();
    EXPECT_TRUE(shown.texts("example").isEmpty());
    EXPECT_TRUE(shown.buttons("source").isEmpty());
    for (int turn = 0; turn < 10; ++turn)
        QApplication::processEvents();
    // Ten turns must have added rows, which shows that the filling goes on from the event loop
    // without another call to the view.
    EXPECT_GT(shown.texts("gloss").size(), first.size());
    EXPECT_TRUE(startsWith(shown.texts("gloss"), manyGlosses));

    // A newer query while the long entry is being filled: from the key on, no row of the old
    // entry is ever in sight, and the new entry is complete with only its own rows.
    field->setText("apple");
    const QStringList appleGlosses{"fruit with red or yellow or green skin",
                                   "native Eurasian tree"};
    // Each turn until the new entry is complete, for at most the ceiling of any wait on work.
    QElapsedTimer waited;
    waited.start();
    // Both conditions are needed: while the lookup runs, the view can still be complete with an
    // entry that is no longer wanted. In the loop, no gloss or a beginning of the two for "apple"
    // is accepted, so a single old row ends the test.
    for (int turn = 0; !(view->complete() && !shown.model().loading()); ++turn) {
        ASSERT_LT(waited.elapsed(), support::workCeilingMs) << "the new entry never completed";
        const QStringList glosses = shown.texts("gloss");
        ASSERT_TRUE(startsWith(glosses, appleGlosses))
            << turn << ": " << glosses.join(", ").toStdString();
        ASSERT_FALSE(shown.texts("example").join(" ").contains("many")) << turn;
        // Runs the event loop for a moment, so the view gets on with its rows between two checks.
        QTest::qWait(1);
    }
    shown.settle();
    EXPECT_EQ(shown.texts("headword"), QStringList{"apple"});
    EXPECT_EQ(shown.texts("gloss"), appleGlosses);
    EXPECT_EQ(shown.texts("example"), (QStringList{"an apple a day", "apple pie"}));
    EXPECT_EQ(shown.buttons("source"), (QStringList{"ECDICT", "Princeton WordNet"}));

    // The long entry once more, filled to the end: every sense and example in order.
    shown.type("\b\b\b\b\bmany");
    // The view last held two rows and now needs 80, so this also covers growing again after a
    // short entry.
    EXPECT_EQ(shown.texts("gloss"), manyGlosses);
    EXPECT_EQ(shown.texts("example"), manyExamples);
    EXPECT_EQ(shown.buttons("source"), (QStringList{"ECDICT", "Princeton WordNet"}));
    support::grabToPng(shown.page.get(), "words-long-entry");

    // Drawn again for the same word, the entry keeps its scroll position; another word starts
    // at the top.
    auto* area = shown.page->findChild<QScrollArea*>("contentScroll");
    ASSERT_TRUE(area);
    area->verticalScrollBar()->setValue(600);
    // A scroll bar limits the value to its range, so this confirms that the entry is long enough
    // to be scrolled that far before its position is compared.
    ASSERT_EQ(area->verticalScrollBar()->value(), 600);
    // Draws the content again with the query unchanged, which must not count as a new entry.
    shown.page->lookupTab()->refresh();
    QApplication::processEvents();
    EXPECT_EQ(area->verticalScrollBar()->value(), 600);
    shown.type("\b\b\b\bapple");
    EXPECT_EQ(area->verticalScrollBar()->value(), 0);
    EXPECT_EQ(shown.texts("gloss"), appleGlosses);
}

// Compares the width of one row before and after the entry outgrows the window. If the bar took
// its room just when it appeared, the text would be wrapped again under the reader's eyes.
TEST(WordsPage, AnEntryThatGrowsLongEnoughToScrollKeepsItsWidthAndLeavesTheBarRoom) {
    Shown shown;
    shown.files.alterMain(manySenses("many", 80));
    const Budget oneRowATurn(std::chrono::microseconds(0));
    shown.page->lookupTab()->field()->setText("many");
    ASSERT_TRUE(support::waitFor([&] { return !shown.model().loading(); }));
    EntryView* view = shown.page->findChild<EntryView*>();
    ASSERT_TRUE(view);
    // A `QScrollArea` puts its widget inside a viewport, so the area is the parent of the view's
    // parent.
    QScrollArea* area = qobject_cast<QScrollArea*>(view->parentWidget()->parentWidget());
    ASSERT_TRUE(area);
    QLabel* first = nullptr;
    for (QLabel* gloss : view->findChildren<QLabel*>("gloss"))
        if (gloss->isVisibleTo(view) && gloss->text() == "many sense 1")
            first = gloss;
    ASSERT_TRUE(first);
    // A label has no useful width before its first layout, so the measurement waits until the row
    // has been given one.
    ASSERT_TRUE(support::waitFor([&] { return first->width() > 100; }));
    // The comparison needs a starting point without a bar: a few rows are in and they still fit.
    ASSERT_FALSE(area->verticalScrollBar()->isVisible()) << "the entry scrolls from the start";
    const int width = first->width();

    shown.settle();
    QScrollBar* bar = area->verticalScrollBar();
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(first->width(), width) << "the rows were laid out again beside the bar";
    // Equal widths mean that the bar lies over the viewport and not beside it, which is why the
    // text itself has to leave room for it.
    EXPECT_EQ(area->viewport()->width(), area->width()) << "the bar narrowed the viewport";
    // No text runs under the bar.
    for (QLabel* gloss : view->findChildren<QLabel*>("gloss")) {
        if (gloss->isVisibleTo(view)) {
            // Both positions are converted to the coordinates of the area: the right edge of the
            // text may touch the left edge of the bar but not pass it.
            ASSERT_LE(gloss->mapTo(area, QPoint(gloss->width(), 0)).x(),
                      bar->mapTo(area, QPoint()).x())
                << gloss->text().toStdString();
        }
    }
}

// Uses an `EntryView` without a page, so that `setEntry` can be called at a chosen moment of the
// filling. The model and the pronouncer are declared before the view that refers to them and so
// outlive it.
TEST(WordsPage, AnEntryViewGivenAnotherEntryMidwayDropsTheRowsOfTheFirst) {
    DictionaryFiles files;
    QTemporaryDir dir;
    WordsModelOptions options;
    options.bookFile = dir.filePath("词条.json");
    options.useDefaultDictionary = false;
    options.dictionary = files.mainPath();
    WordsModel model(options);
    WordPronouncer speaker(std::make_shared<SilentReader>());
    const Budget oneRowATurn(std::chrono::microseconds(0));

    VocabularyEntry many = VocabularyEntry::custom("many");
    // Each sense has an example as well, so rows of both kinds would be noticed if they stayed
    // behind after the change of entry.
    for (int i = 1; i <= 40; ++i)
        many.senses.append({i, "形容词", QString("many sense %1").arg(i), {"many example"}});
    VocabularyEntry few = VocabularyEntry::custom("few");
    few.senses.append({1, "形容词", "not many", {}});

    EntryView view(many, true, model, speaker);
    view.resize(600, 400);
    view.show();
    const auto glosses = [&] {
        QStringList list;
        for (QLabel* label : view.findChildren<QLabel*>("gloss"))
            if (label->isVisibleTo(&view))
                list.append(label->text());
        return list;
    };
    for (int turn = 0; turn < 5; ++turn)
        QApplication::processEvents();
    ASSERT_FALSE(view.complete());
    // At one part a turn, five turns give at least five rows, while 40 senses are far from done.
    // The change below therefore falls in the middle.
    ASSERT_GE(glosses().size(), 5);

    view.setEntry(few);
    // Read without processing events in between: `setEntry` itself hides the old rows and puts in
    // the first new one.
    EXPECT_EQ(glosses(), QStringList{"not many"}) << "the first entry's rows are gone at once";
    ASSERT_TRUE(support::waitFor([&] { return view.complete(); }));
    EXPECT_EQ(glosses(), QStringList{"not many"});
    QStringList examples;
    for (QLabel* label : view.findChildren<QLabel*>("example"))
        if (label->isVisibleTo(&view))
            examples.append(label->text());
    EXPECT_TRUE(examples.isEmpty());

    // The same entry again changes nothing; the first one again is drawn in full.
    view.setEntry(few);
    // No wait here: had the same entry started the filling again, the view would be incomplete
    // right after the call.
    EXPECT_TRUE(view.complete());
    view.setEntry(many);
    ASSERT_TRUE(support::waitFor([&] { return view.complete(); }));
    EXPECT_EQ(glosses().size(), 40);
    EXPECT_EQ(glosses().last(), "many sense 40");
}

// The entry view and the empty state are not both in sight at the time of the change, so each must
// take on the new language without having been visible for it.
TEST(WordsPage, AKeptEntryAndEmptyStateFollowALanguageChangeMadeWhileHidden) {
    Shown shown;
    shown.type("apple");
    // Empties the field, which brings back the empty state and puts the entry of "apple" out of
    // sight.
    shown.type("\b\b\b\b\b");
    EXPECT_EQ(shown.page->lookupTab()->contentKind(), "empty");

    // The interface turns English while the entry is out of sight: it comes back in English.
    AccountWorkspace::defaults().setString(Preferences::interfaceLanguage.name(), "en-GB");
    // Storing the preference does not by itself redraw the page in this test; the event tells the
    // page to read its texts again.
    QEvent change(QEvent::LanguageChange);
    QCoreApplication::sendEvent(shown.page.get(), &change);
    EXPECT_EQ(shown.texts("emptyTitle"), QStringList{"Chinese–English dictionary"});
    shown.type("apple");
    QStringList labels;
    // The labels are collected first and compared after the language has been put back, so a
    // failed check cannot leave English set for the tests that follow.
    for (QLabel* label : shown.page->findChildren<QLabel*>())
        if (label->isVisibleTo(shown.page.get()))
            labels.append(label->text());
    AccountWorkspace::defaults().remove(Preferences::interfaceLanguage.name());
    QCoreApplication::sendEvent(shown.page.get(), &change);
    EXPECT_TRUE(labels.contains("Chinese definition")) << labels.join(" | ").toStdString();
    EXPECT_FALSE(labels.contains("中文释义"));
}

namespace {

// A button's text as a person sees it: its accessible name, which drops mnemonic marks.
QString seenText(QAbstractButton* button) {
    // Without an accessible interface the result is an empty string, which then fails the
    // comparison in the test.
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(button);
    return face ? face->text(QAccessible::Name) : QString();
}

// Each word row's height and where its details button stands.
QStringList rowHeights(Shown& shown) {
    // Makes one string a row, such as "48 at 612", so two states of the list can be compared as a
    // whole and a failure shows which number moved.
    QStringList heights;
    for (QWidget* row : shown.all<QWidget>("wordRow"))
        heights.append(QString("%1 at %2")
                           .arg(row->height())
                           .arg(row->findChild<QPushButton*>("details")->geometry().left()));
    return heights;
}

} // namespace

// In the text of a Qt button a single "&" marks a mnemonic: "R&D" set unescaped would appear as
// "RD" and take Alt+D as its shortcut. The test goes through the places where words, queries and
// folder names end up on buttons.
TEST(WordsPage, AmpersandsFromOutsideShowOnButtonsAsTheyStand) {
    Shown shown;
    // There is no entry for "r&" itself, so that query leads to suggestions, and both added words
    // begin with it.
    shown.files.alterMain("INSERT INTO dictionary VALUES ('r&b', 'R&B', '', 'n. 节奏布鲁斯', ''),"
                          " ('r&d', 'R&D', '', 'n. 研发', '');\n"
                          "INSERT INTO chinese VALUES ('r&d', '研发&创新', 5);\n");
    // Suggestions: the words are shown whole, and none becomes an Alt shortcut.
    shown.type("r&");
    QStringList suggestions;
    for (QPushButton* button : shown.all<QPushButton>("suggestion")) {
        suggestions.append(seenText(button));
        // Qt derives the shortcut from the mnemonic when the text is set, so an empty shortcut
        // shows that the "&" was not taken as a mark.
        EXPECT_TRUE(button->shortcut().isEmpty()) << button->text().toStdString();
    }
    EXPECT_EQ(suggestions, (QStringList{"R&B", "R&D"}));
    support::grabToPng(shown.page.get(), "words-ampersand-suggestions");
    // Pressing one searches the word itself.
    shown.all<QPushButton>("suggestion").last()->click();
    shown.settle();
    // The field is no button and needs no escape: the word must arrive there with one "&", or the
    // search would look for another word.
    EXPECT_EQ(shown.page->lookupTab()->field()->text(), "R&D");
    EXPECT_EQ(shown.texts("headword"), QStringList{"R&D"});

    // The back button names the query as typed.
    shown.type("研发&创新");
    ASSERT_EQ(shown.page->lookupTab()->contentKind(), "translations");
    shown.all<QPushButton>("translationRow").first()->click();
    shown.settle();
    auto* back = shown.page->findChild<QPushButton*>("backButton");
    EXPECT_EQ(seenText(back), "返回「研发&创新」的英文词条");
    EXPECT_TRUE(back->shortcut().isEmpty());

    // A folder's name on its breadcrumb.
    WordsModel& model = shown.model();
    ASSERT_TRUE(model.createFolder("R&D notes"));
    model.openFolder(model.subfolders().first().id);
    shown.page->findChild<QPushButton*>("tab:单词本")->click();
    QApplication::processEvents();
    QList<QPushButton*> crumbs = shown.all<QPushButton>("crumb");
    // One crumb for the top of the book and one for the open folder, so the last is the folder's.
    ASSERT_EQ(crumbs.size(), 2);
    EXPECT_EQ(seenText(crumbs.last()), "R&D notes");
    EXPECT_TRUE(crumbs.last()->shortcut().isEmpty());
    // Tool tips know no mnemonics, so an escaped "&&" would be visible here as two characters.
    EXPECT_EQ(crumbs.last()->toolTip(), "R&D notes");
    support::grabToPng(shown.page.get(), "words-ampersand-breadcrumb");
}

// Compares row heights and the place of the details button with the open state, so that covering
// words does not make the list jump while it is being learnt.
TEST(WordsPage, CoveringOrUncoveringARowNeverChangesItsLayout) {
    Shown shown;
    WordsModel& model = shown.model();
    for (const char* word : {"apple", "pear", "plum"}) {
        VocabularyEntry entry = VocabularyEntry::custom(word);
        entry.chinese = "n. 水果";
        ASSERT_TRUE(model.book().add(entry, std::nullopt));
    }
    shown.page->findChild<QPushButton*>("tab:单词本")->click();
    QApplication::processEvents();
    // Taken with the mask at its default, where both languages are shown; it is the reference for
    // the comparisons below.
    const QStringList open = rowHeights(shown);
    ASSERT_EQ(open.size(), 3);
    for (const char* mask : {"mask:遮挡英文", "mask:遮挡中文"}) {
        // Adds the name of the mask to a failure, which would otherwise look the same for both
        // passes.
        SCOPED_TRACE(mask);
        shown.page->findChild<QPushButton*>(mask)->click();
        QApplication::processEvents();
        EXPECT_EQ(rowHeights(shown), open) << "every row covered";
        // The middle of the three rows: it has a covered row on either side, so a shift would show
        // in the rows after it. Choosing the second mask covers the rows again, which is why index
        // 1 exists in both passes.
        QPushButton* reveal = shown.all<QPushButton>(
            QString(mask) == "mask:遮挡英文" ? "revealEnglish" : "revealChinese")[1];
        reveal->click();
        QApplication::processEvents();
        EXPECT_EQ(rowHeights(shown), open) << "one row uncovered";
    }
    support::grabToPng(shown.page.get(), "words-book-masked-chinese");
}

// Watches the indicator at three moments: right after the start, once the lookup has run on, and
// after the answer.
TEST(WordsPage, TheBusyIndicatorComesOnlyOnceALookupHasRunAWhile) {
    Shown shown;
    auto* spinner = shown.page->lookupTab()->findChild<QProgressBar*>();
    ASSERT_TRUE(spinner);
    QLineEdit* field = shown.page->lookupTab()->field();
    // The width before the lookup. An indicator that took room beside the field at once would make
    // it jump with each key.
    const int width = field->width();

    // Just started, a lookup shows no indicator and leaves the field as wide as it was; one
    // that runs on shows it, and it goes with the answer.
    auto held = std::make_unique<support::HeldThreadPool>();
    field->setText("pear");
    ASSERT_TRUE(shown.model().loading());
    QApplication::processEvents();
    // The lookup is pending but has just begun, so its delay has not run out yet.
    EXPECT_FALSE(spinner->isVisible());
    EXPECT_EQ(field->width(), width);
    EXPECT_TRUE(support::waitFor([&] { return spinner->isVisible(); }));
    // Lets the held lookup run. Until here it could not finish, so the indicator was bound to
    // appear.
    held.reset();
    shown.settle();
    EXPECT_FALSE(spinner->isVisible());
    EXPECT_EQ(field->width(), width);
}

// Sets two ways of losing sight of the page against each other: minimising must leave the lookup
// running, while hiding the page cancels it.
TEST(WordsPage, AMinimisedWindowKeepsThePendingLookup) {
    Shown shown;
    // The lookup is under way when the window goes to the dock and comes back.
    auto held = std::make_unique<support::HeldThreadPool>();
    shown.page->lookupTab()->field()->setText("apple");
    ASSERT_TRUE(shown.model().loading());
    shown.page->setWindowState(Qt::WindowMinimized);
    QApplication::processEvents();
    shown.page->setWindowState(Qt::WindowNoState);
    shown.page->show();
    // Released after the window is back, so the lookup was certainly pending through the whole
    // change of state.
    held.reset();
    shown.settle();
    EXPECT_EQ(shown.page->lookupTab()->contentKind(), "entry");
    EXPECT_EQ(shown.texts("headword"), QStringList{"apple"});

    // Leaving the page cancels it, and no answer is left for a word never looked up.
    held = std::make_unique<support::HeldThreadPool>();
    shown.page->lookupTab()->field()->setText("pear");
    // Hidden while the pool is still held, so the cancellation comes before any answer could.
    shown.page->hide();
    shown.page->show();
    held.reset();
    shown.settle();
    // Neither an entry nor "notFound": the word was not looked up to the end, so the page may not
    // claim anything about it.
    EXPECT_EQ(shown.page->lookupTab()->contentKind(), "empty");
}

// Follows the source of a glossary entry from the lookup into the book and its detail sheet, then
// checks its two forms, a link button and a plain label, on a view of its own.
TEST(WordsPage, AGlossaryEntryNamesItsSourceAndNeverECDICT) {
    Shown shown;
    QList<QUrl> opened;
    EntryView::linkOpener() = [&](const QUrl& url) { opened.append(url); };
    // The bundled glossary's references are names of standards: the source is named, with no
    // link to open.
    shown.type("asset");
    EXPECT_EQ(shown.texts("headword"), QStringList{"asset"});
    // Found as a label, while the list of source buttons below is empty: the two kinds share one
    // object name and differ by class.
    EXPECT_EQ(shown.texts("source"), QStringList{"NZQA · NCEA"});
    EXPECT_TRUE(shown.buttons("source").isEmpty());
    support::grabToPng(shown.page.get(), "words-glossary-entry");

    // Saved into the book, it keeps its source in the detail sheet.
    shown.page->findChild<QPushButton*>("saveToBook")->click();
    QApplication::processEvents();
    ASSERT_TRUE(shown.page->saveSheet());
    QTest::keyClick(shown.page->saveSheet(), Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_TRUE(fileText(shown.bookFile()).contains("\"glossaryReference\""));
    shown.page->findChild<QPushButton*>("tab:单词本")->click();
    QApplication::processEvents();
    shown.all<QPushButton>("details").first()->click();
    QApplication::processEvents();
    ASSERT_TRUE(shown.page->wordSheet());
    // The sheet has an entry view of its own, which `settle` would not necessarily find complete
    // at this point, and its sources are shown when the rows above them are in.
    ASSERT_TRUE(support::waitFor(
        [&] { return shown.page->wordSheet()->findChild<EntryView*>()->complete(); }));
    QStringList sources;
    // Searched as `QWidget` since a source can be a label or a button; both have a "text"
    // property, which gives their text without a cast.
    for (QWidget* source : shown.page->wordSheet()->findChildren<QWidget*>("source"))
        if (source->isVisibleTo(shown.page->wordSheet()))
            sources.append(source->property("text").toString());
    EXPECT_EQ(sources, QStringList{"NZQA · NCEA"});
    shown.page->wordSheet()->reject();
    QApplication::processEvents();

    // A reference that is a web address is a link, and the entry view shown another entry
    // puts the right one of the two in place.
    WordPronouncer speaker(std::make_shared<SilentReader>());
    VocabularyEntry linked = VocabularyEntry::custom("NCEA");
    linked.glossaryReference = "https://www2.nzqa.govt.nz/ncea/";
    // The sense brings Princeton WordNet in as a second source, which stays a button when the
    // glossary source turns into a label.
    linked.senses.append({1, "名词", "a qualification", {}});
    // A copy that differs in its reference alone, so what changes on screen can come just from
    // that field.
    VocabularyEntry plain = linked;
    plain.glossaryReference = "NCEA%20Level%201";
    EntryView view(linked, false, shown.model(), speaker);
    view.resize(600, 500);
    view.show();
    const auto visible = [&](const char* type) {
        QStringList names;
        for (QWidget* source : view.findChildren<QWidget*>("source"))
            if (source->isVisibleTo(&view) && source->inherits(type))
                names.append(source->property("text").toString());
        return names;
    };
    ASSERT_TRUE(support::waitFor([&] { return view.complete(); }));
    EXPECT_EQ(visible("QPushButton"), (QStringList{"NZQA · NCEA", "Princeton WordNet"}));
    EXPECT_TRUE(visible("QLabel").isEmpty());
    view.findChild<QPushButton*>("source")->click();
    // The list has exactly one address: the lookup and the saved word above had no link to open.
    EXPECT_EQ(opened, QList<QUrl>{QUrl("https://www2.nzqa.govt.nz/ncea/")});
    view.setEntry(plain);
    ASSERT_TRUE(support::waitFor([&] { return view.complete(); }));
    EXPECT_EQ(visible("QPushButton"), QStringList{"Princeton WordNet"});
    EXPECT_EQ(visible("QLabel"), QStringList{"NZQA · NCEA"});
    // The reference is shown with its percent codes resolved: "%20" is a space, so
    // "NCEA%20Level%201" reads "NCEA Level 1".
    EXPECT_EQ(view.findChild<QLabel*>("source")->toolTip(), "NCEA Level 1");
    // The opener outlasts this test but refers to its local list, so it is replaced by one that
    // does nothing.
    EntryView::linkOpener() = [](const QUrl&) {};
}

// Checks that the names sit on the groups themselves, where a screen reader announces them on
// entering, and that they follow the language.
TEST(WordsPage, TheSwitchAndTheMaskPickerCarryTheirNames) {
    Shown shown;
    QWidget* tabSwitch = shown.page->findChild<QWidget*>("tabSwitch");
    ASSERT_TRUE(tabSwitch);
    EXPECT_EQ(tabSwitch->accessibleName(), "词典");
    EXPECT_TRUE(shown.page->accessibleName().isEmpty()) << "the page is not the switch";
    EXPECT_TRUE(tabSwitch->isAncestorOf(shown.page->findChild<QPushButton*>("tab:查词")));
    QWidget* picker = shown.page->findChild<QWidget*>("maskPicker");
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->accessibleName(), "记忆方式");
    EXPECT_TRUE(picker->isAncestorOf(shown.page->findChild<QPushButton*>("mask:遮挡中文")));

    AccountWorkspace::defaults().setString(Preferences::interfaceLanguage.name(), "en-GB");
    QEvent change(QEvent::LanguageChange);
    QCoreApplication::sendEvent(shown.page.get(), &change);
    for (QWidget* child : shown.page->findChildren<QWidget*>())
        QCoreApplication::sendEvent(child, &change);
    // Both names are kept in variables so that the preference can be removed before the checks.
    const QString switchName = tabSwitch->accessibleName();
    const QString pickerName = picker->accessibleName();
    AccountWorkspace::defaults().remove(Preferences::interfaceLanguage.name());
    EXPECT_EQ(switchName, "Dictionary");
    EXPECT_EQ(pickerName, "Memory mode");
}

// Uses three nested folders with long names, so that the path is wider than its scroll area and
// the open folder stands at the far end.
TEST(WordsPage, TheBreadcrumbsKeepTheOpenFolderInSightWhenTheirSizeChanges) {
    Shown shown;
    WordsModel& model = shown.model();
    for (const char* name :
         {"A folder with a rather long name", "Another long folder name", "The innermost folder"}) {
        ASSERT_TRUE(model.createFolder(name));
        // The next folder is created inside the one opened here, which makes a path and not three
        // neighbours.
        model.openFolder(model.subfolders().first().id);
    }
    shown.page->findChild<QPushButton*>("tab:单词本")->click();
    QApplication::processEvents();
    auto* crumbs = shown.page->findChild<QScrollArea*>("breadcrumbs");
    QScrollBar* bar = crumbs->horizontalScrollBar();
    // A maximum of zero means that the whole path fits; the value would then equal the maximum
    // without anything having been scrolled, so that case does not count.
    const auto atEnd = [&] { return bar->maximum() > 0 && bar->value() == bar->maximum(); };
    ASSERT_TRUE(support::waitFor(atEnd)) << bar->value() << " of " << bar->maximum();
    // Narrower twice and then wider: each width changes the range of the bar, and a value kept
    // from before would no longer be its end.
    for (int width : {560, 480, 700}) {
        SCOPED_TRACE(width);
        shown.page->resize(width, 640);
        QApplication::processEvents();
        EXPECT_TRUE(atEnd()) << bar->value() << " of " << bar->maximum();
    }
    support::grabToPng(shown.page.get(), "words-breadcrumbs");
}

// Removes "apple", the first of two words, through the menu of its row and checks that "pear" is
// kept in the list and in the file.
TEST(WordsPage, TheRowsContextMenuRemovesTheWordFromTheBookFile) {
    Shown shown;
    WordsModel& model = shown.model();
    for (const char* word : {"apple", "pear"})
        ASSERT_TRUE(model.book().add(VocabularyEntry::custom(word), std::nullopt));
    shown.page->findChild<QPushButton*>("tab:单词本")->click();
    QApplication::processEvents();
    // Confirms that the word is in the file beforehand, since its absence at the end would
    // otherwise prove nothing.
    ASSERT_TRUE(fileText(shown.bookFile()).contains("\"apple\""));

    // The menu opens on a right click; its one item is chosen with the keyboard.
    QString item;
    // Queued before the menu is opened, it runs when the event loop next turns, by which time the
    // menu is the active popup.
    QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        // Returns from the lambda alone. `item` then stays empty, and the wait below ends the
        // test.
        ASSERT_TRUE(menu);
        // Read before the keys are sent, because choosing the item closes the menu. `value(0)`
        // gives null for a menu without actions, where `first()` may not be called.
        item = menu->actions().value(0) ? menu->actions().first()->text() : QString();
        // A menu just opened has no current item; Down moves to the first one and Return triggers
        // it.
        QTest::keyClick(menu, Qt::Key_Down);
        QTest::keyClick(menu, Qt::Key_Return);
    });
    QWidget* apple = shown.all<QWidget>("wordRow").first();
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(10, 10),
                            apple->mapToGlobal(QPoint(10, 10)));
    QApplication::sendEvent(apple, &event);
    // The menu pops up without a loop of its own; it is answered from the window's loop.
    ASSERT_TRUE(support::waitFor([&] { return !item.isEmpty(); }));
    EXPECT_EQ(item, "从单词本移除");
    ASSERT_TRUE(
        support::waitFor([&] { return shown.texts("wordEnglish") == QStringList{"pear"}; }));
    EXPECT_FALSE(fileText(shown.bookFile()).contains("\"apple\""));
    EXPECT_TRUE(fileText(shown.bookFile()).contains("\"pear\""));
}

// As the program opens the page: the book is on disk before the page is made, and the line is
// there when the page first shows; it goes at the next showing, and with the change that
// writes the book as shown.
TEST(WordsPage, ABookWithFoldersPlacedAtTheTopSaysSoWhenThePageFirstShows) {
    // Each folder names the other as its parent, a cycle that no path from the top reaches. The
    // model has to place such folders at the top to show them at all.
    const QUuid a = QUuid::createUuid(), b = QUuid::createUuid();
    Shown shown([&](const QString& path) {
        // The temporary folder starts out empty, and opening a file for writing does not create
        // the directory it lies in.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // A folder is given as id, parent and name, a word as id, folder and entry. The file is
        // flushed and closed when `file` goes out of scope, before the page is made.
        file.write(
            VocabularyBook::encode({{a, b, "生物"}, {b, a, "化学"}},
                                   {{QUuid::createUuid(), a, VocabularyEntry::custom("cell")}}));
    });
    QApplication::processEvents();
    auto* notice = shown.page->findChild<QLabel*>(QStringLiteral("bookNotice"));
    ASSERT_TRUE(notice);
    EXPECT_TRUE(notice->isVisible());
    EXPECT_TRUE(notice->text().contains(QStringLiteral("最上层")));
    support::grabToPng(shown.page.get(), "words-book-placed-at-first-show");

    // Shown again: said once.
    shown.page->hide();
    shown.page->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(shown.page.get()));
    QApplication::processEvents();
    // The label still exists and is just hidden, so the pointer found before stays usable.
    EXPECT_FALSE(notice->isVisible());

    // The change that writes the book as shown takes the line away.
    Shown changed([&](const QString& path) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(VocabularyBook::encode({{a, b, "生物"}, {b, a, "化学"}}, {}));
    });
    QApplication::processEvents();
    auto* second = changed.page->findChild<QLabel*>(QStringLiteral("bookNotice"));
    ASSERT_TRUE(second && second->isVisible());
    // Adding a word writes the whole book, with the folders where they are now shown, so the line
    // no longer describes a difference from the file.
    ASSERT_TRUE(changed.model().book().add(VocabularyEntry::custom("cell"), std::nullopt));
    QApplication::processEvents();
    EXPECT_FALSE(second->isVisible()) << "the book on disk is now as shown";
}

// Here the page is already open when the file appears. Showing the page again makes the model read
// the book, so the line must also come from a later reading and not just from the first.
TEST(WordsPage, FoldersPlacedAtTheTopAreSaidOnceInASecondaryLine) {
    Shown shown;
    const QUuid a = QUuid::createUuid(), b = QUuid::createUuid();
    const QList<WordFolder> folders = {{a, b, "生物"}, {b, a, "化学"}};
    const QList<BookWord> words = {{QUuid::createUuid(), a, VocabularyEntry::custom("cell")}};
    QDir().mkpath(shown.dir.filePath("单词本"));
    QFile file(shown.dir.filePath("单词本/词条.json"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(VocabularyBook::encode(folders, words));
    // Closed by hand, as `file` lives until the end of the test and the content must be on disk
    // before the model reads it.
    file.close();
    shown.model().setPage(WordPage::book);
    shown.model().pageShown();
    QApplication::processEvents();
    auto* notice = shown.page->findChild<QLabel*>(QStringLiteral("bookNotice"));
    ASSERT_TRUE(notice);
    EXPECT_TRUE(notice->isVisible());
    EXPECT_TRUE(notice->text().contains(QStringLiteral("最上层")));
    // Without the placement neither folder would be listed, as each has a parent.
    EXPECT_EQ(shown.model().subfolders().size(), 2) << "both folders of the cycle at the top";
    support::grabToPng(shown.page.get(), "words-book-folders-placed-at-the-top");
    shown.model().pageShown();
    QApplication::processEvents();
    EXPECT_FALSE(notice->isVisible()) << "said once";
    EXPECT_EQ(shown.model().subfolders().size(), 2);
}

// Link buttons (an entry's sources, the way back to the searched word) are drawn in the link
// colour of the palette they are shown in: a light blue over the dark theme, not the dark blue
// of the desktop's palette that a style sheet would otherwise resolve them against.
TEST(WordsPage, LinksTakeTheLinkColourOfTheirWindowsPalette) {
    Shown shown;
    QPalette dark = shown.page->palette();
    dark.setColor(QPalette::Window, QColor(0x1f, 0x1f, 0x21));
    dark.setColor(QPalette::WindowText, QColor(0xe8, 0xe8, 0xea));
    dark.setColor(QPalette::Link, QColor(0x8a, 0xb4, 0xff));
    // Set before the entry exists, so its link buttons are created under the dark palette. The
    // second half changes the palette while an entry is already there.
    shown.page->setPalette(dark);
    shown.type("apple");
    const auto linkColours = [&] {
        QList<QColor> colours;
        for (QPushButton* button : shown.all<QPushButton>("source")) {
            // A style sheet settles a widget's palette when it is polished, so the colour is read
            // after that has been done.
            button->ensurePolished();
            colours.append(button->palette().color(QPalette::ButtonText));
        }
        return colours;
    };
    // The loop below would pass with no buttons at all, so their number is checked first.
    ASSERT_EQ(linkColours().size(), 2);
    for (const QColor& colour : linkColours())
        EXPECT_EQ(colour, QColor(0x8a, 0xb4, 0xff));
    support::grabToPng(shown.page.get(), "words-entry-dark");

    // Keeps the other dark colours and changes the link colour alone, so the comparison depends on
    // that role.
    QPalette light = dark;
    light.setColor(QPalette::Link, QColor(0x00, 0x55, 0xcc));
    shown.page->setPalette(light);
    shown.type("apples");
    for (const QColor& colour : linkColours())
        EXPECT_EQ(colour, QColor(0x00, 0x55, 0xcc));
}

namespace {

// Does `action` of `button` through its accessible interface, as a screen reader does.
void actAccessibly(QAbstractButton* button, const QString& action) {
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(button);
    ASSERT_TRUE(face && face->actionInterface());
    // `doAction` does nothing for a name it does not know, so a missing action is reported here
    // and not as a puzzling state later.
    ASSERT_TRUE(face->actionInterface()->actionNames().contains(action));
    face->actionInterface()->doAction(action);
    QApplication::processEvents();
}

} // namespace

// The page's segments switch through an assistive tool's actions, as through a click: the
// 查词 / 单词本 switch is a list of page tabs, pressed; the book's mask picker one choice of
// three, toggled.
TEST(WordsPage, AnAccessibleToggleSwitchesTheSegments) {
    Shown shown;
    // The object name is made of the same raw value that the model uses for the page, so the test
    // repeats no label text.
    const auto tab = [&](WordPage page) {
        return shown.page->findChild<QPushButton*>("tab:" + rawValue(page));
    };
    const auto read = [](QWidget* widget) { return QAccessible::queryAccessibleInterface(widget); };
    EXPECT_EQ(read(tab(WordPage::book)->parentWidget())->role(), QAccessible::PageTabList);
    EXPECT_EQ(read(tab(WordPage::book))->role(), QAccessible::PageTab);
    actAccessibly(tab(WordPage::book), QAccessibleActionInterface::pressAction());
    EXPECT_EQ(shown.model().page(), WordPage::book);
    EXPECT_TRUE(tab(WordPage::book)->isChecked());
    // The tab has to tell an assistive tool that it is selected, besides being checked as a
    // button; the two are separate states.
    EXPECT_TRUE(read(tab(WordPage::book))->state().selected);
    EXPECT_FALSE(tab(WordPage::lookup)->isChecked());
    EXPECT_FALSE(read(tab(WordPage::lookup))->state().selected);
    // The mask starts at `all`, so this order makes each toggle a real change, with `all` reached
    // last from another choice.
    for (WordMask mask : {WordMask::english, WordMask::chinese, WordMask::all}) {
        auto* segment = shown.page->findChild<QPushButton*>("mask:" + rawValue(mask));
        ASSERT_TRUE(segment);
        EXPECT_EQ(read(segment)->role(), QAccessible::RadioButton);
        actAccessibly(segment, QAccessibleActionInterface::toggleAction());
        EXPECT_EQ(shown.model().mask(), mask) << rawValue(mask).toStdString();
        EXPECT_TRUE(segment->isChecked());
        EXPECT_TRUE(read(segment)->state().checked);
    }
    actAccessibly(tab(WordPage::lookup), QAccessibleActionInterface::pressAction());
    EXPECT_EQ(shown.model().page(), WordPage::lookup);
    EXPECT_FALSE(tab(WordPage::book)->isChecked());
}
