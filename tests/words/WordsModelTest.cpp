#include "records/WordsModel.h"

#include "dictionary/DictionaryFixture.h"
#include "support/HeldThreadPool.h"
#include "support/Wait.h"
#include "workspace/Preferences.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

using namespace parvane;
using namespace parvane::test;

namespace {

// A words page over the fixture databases, a book in a fresh folder and a store of its own.
struct Page {
    DictionaryFiles files;
    QTemporaryDir dir;
    Defaults store = *Defaults::suite(QStringLiteral("Parvane.words.test.") +
                                      QString::number(QDateTime::currentMSecsSinceEpoch()));
    std::unique_ptr<WordsModel> model;
    explicit Page(bool dictionary = true) {
        WordsModelOptions options;
        options.bookFile = bookFile();
        options.useDefaultDictionary = false;
        if (dictionary)
            options.dictionary = files.mainPath();
        options.store = store;
        model = std::make_unique<WordsModel>(options);
    }
    QString bookFile() const { return dir.filePath("单词本/词条.json"); }
    WordsModel& operator*() { return *model; }
    WordsModel* operator->() { return model.get(); }
    bool settle() {
        return support::waitFor([&] { return !model->loading() && !model->openingTranslation(); });
    }
    void type(const QString& text) {
        model->setQuery(text);
        ASSERT_TRUE(settle());
    }
};

QByteArray fileText(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST(WordsModel, StartsOnTheLookupTabWithNothingShown) {
    Page page;
    EXPECT_EQ(page->page(), WordPage::lookup);
    EXPECT_TRUE(page->searched().isEmpty());
    EXPECT_TRUE(page->result().isEmpty());
    EXPECT_EQ(page->mask(), WordMask::all);
    EXPECT_EQ(wordPageFromRaw("单词本"), WordPage::book);
    EXPECT_EQ(wordPageFromRaw("Book"), std::nullopt);
    EXPECT_EQ(wordMaskFromRaw("遮挡中文"), WordMask::chinese);
    for (const char* other : {"Cover Chinese", "遮擋中文", ""})
        EXPECT_EQ(wordMaskFromRaw(other), std::nullopt) << other;
}

TEST(WordsModel, SearchesAsTheUserTypesAndNamesTheTrimmedQuery) {
    Page page;
    {
        // A lookup on the small fixture can finish before the query returns; held, it waits.
        support::HeldThreadPool held;
        page->setQuery("  run  ");
        EXPECT_TRUE(page->loading());
        EXPECT_EQ(page->searched(), "run");
    }
    ASSERT_TRUE(page.settle());
    ASSERT_TRUE(page->result().entry);
    EXPECT_EQ(page->result().entry->word, "run");
    EXPECT_FALSE(page->entryIsForAnotherWord());

    // White space only changes nothing; an emptied field returns to the empty state.
    page->setQuery("   ");
    EXPECT_TRUE(page->searched().isEmpty());
    EXPECT_TRUE(page->result().isEmpty());
    EXPECT_FALSE(page->loading());
    page->search();
    EXPECT_TRUE(page->searched().isEmpty());
}

TEST(WordsModel, ANewerQueryCancelsTheOlderAndOnlyItsAnswerArrives) {
    Page page;
    QList<WordLookup> shown;
    QObject::connect(page.model.get(), &WordsModel::changed, [&] {
        if (!page->result().isEmpty())
            shown.append(page->result());
    });
    // Each key pressed in quick succession, as a person types: faster than the lookups, which
    // the held pool makes certain (on the small fixture a lookup can otherwise finish before
    // the next key, and its answer then rightly shows).
    {
        support::HeldThreadPool held;
        for (const char* text : {"p", "ph", "pho", "phot", "photo", "photos"})
            page->setQuery(text);
        EXPECT_TRUE(page->loading());
    }
    ASSERT_TRUE(page.settle());
    ASSERT_EQ(shown.size(), 1) << "no answer of an older query was ever shown";
    ASSERT_TRUE(shown.first().entry);
    EXPECT_EQ(shown.first().entry->word, "photo");
    EXPECT_EQ(page->searched(), "photos");
    EXPECT_TRUE(page->entryIsForAnotherWord()) << "the stem's entry names the query";
}

TEST(WordsModel, AnswersEntriesSuggestionsAndErrors) {
    Page page;
    page.type("RUN");
    EXPECT_FALSE(page->entryIsForAnotherWord()) << "case alone is the same word";
    page.type("ran");
    ASSERT_TRUE(page->result().entry);
    EXPECT_EQ(page->result().entry->word, "run");
    EXPECT_TRUE(page->entryIsForAnotherWord());
    page.type("appl");
    EXPECT_FALSE(page->result().entry);
    EXPECT_TRUE(page->result().suggestions.contains("apple"));
    EXPECT_TRUE(page->lookupError().isEmpty());

    Page missing(false);
    missing.type("zzzz");
    EXPECT_EQ(missing->lookupError(), "无法打开本机词库：找不到本机词库文件。");
    EXPECT_TRUE(missing->result().isEmpty());
    missing.type("zzzzy");
    EXPECT_EQ(missing->lookupError(), "无法打开本机词库：找不到本机词库文件。");
}

TEST(WordsModel, AChineseQueryListsEnglishWordsAndOpensThem) {
    Page page;
    page.type("苹果");
    const QList<ReverseWord> rows = page->result().translations;
    ASSERT_GE(rows.size(), 2);
    EXPECT_EQ(rows.first().word, "apple");
    EXPECT_TRUE(rows.first().fromCEDICT);

    // A CC-CEDICT row whose word has an entry that already holds its Chinese text.
    {
        support::HeldThreadPool held; // the opening is certainly still pending
        page->openTranslation(rows.first());
        EXPECT_TRUE(page->openingTranslation());
    }
    ASSERT_TRUE(page.settle());
    ASSERT_TRUE(page->translationEntry());
    EXPECT_EQ(page->translationEntry()->chinese, "n. 苹果\n[医] 苹果");
    EXPECT_EQ(page->translationEntry()->cedictMatch, "苹果");
    EXPECT_EQ(page->searched(), "苹果") << "the list stays behind the opened entry";
    EXPECT_EQ(page->result().translations, rows);

    page->closeTranslation();
    EXPECT_FALSE(page->translationEntry());
    EXPECT_EQ(page->result().translations, rows);

    // A word known only to CC-CEDICT opens with its CC-CEDICT renderings and the row's text.
    page.type("金桔");
    ASSERT_FALSE(page->result().translations.isEmpty());
    page->openTranslation(page->result().translations.first());
    ASSERT_TRUE(page.settle());
    ASSERT_TRUE(page->translationEntry());
    EXPECT_EQ(page->translationEntry()->word, "kumquat");
    EXPECT_TRUE(page->translationEntry()->chinese.startsWith("金桔"));
    EXPECT_EQ(page->translationEntry()->cedictMatch, "金桔");
    EXPECT_TRUE(page->translationEntry()->english.isEmpty());

    // A CC-CEDICT row whose entry lacks the row's text: the row's text comes first.
    page.type("番茄");
    ASSERT_FALSE(page->result().translations.isEmpty());
    page->openTranslation(page->result().translations.first());
    ASSERT_TRUE(page.settle());
    EXPECT_EQ(page->translationEntry()->chinese, "番茄\nn. 西红柿");
}

TEST(WordsModel, OnlyTheNewestOpeningIsShownAndASearchRemovesTheOpenedEntry) {
    Page page;
    page.type("苹果");
    const QList<ReverseWord> rows = page->result().translations;
    ASSERT_GE(rows.size(), 2);
    page->openTranslation(rows[0]);
    page->openTranslation(rows[1]);
    ASSERT_TRUE(page.settle());
    ASSERT_TRUE(page->translationEntry());
    EXPECT_EQ(WordDatabase::key(page->translationEntry()->word), rows[1].id());

    {
        // Held, the new lookup is certainly still pending while the state is checked.
        support::HeldThreadPool held;
        page->setQuery("pear");
        EXPECT_FALSE(page->translationEntry()) << "removed at once";
        EXPECT_TRUE(page->result().isEmpty());
        EXPECT_TRUE(page->loading());
    }
    ASSERT_TRUE(page.settle());
    EXPECT_EQ(page->result().entry->word, "pear");
}

TEST(WordsModel, ALookupThatOutlivesItsPageTouchesNothing) {
    auto page = std::make_unique<Page>();
    support::HeldThreadPool held; // the lookup is still waiting when the page goes
    (*page)->setQuery("photosynthesis");
    page->model->pageHidden();
    held.release();
    EXPECT_FALSE((*page)->loading());
    // The interrupted search leaves no answer: not the not-found block of a word never looked up.
    EXPECT_TRUE((*page)->searched().isEmpty());
    EXPECT_TRUE((*page)->result().isEmpty());
    EXPECT_EQ((*page)->query(), "photosynthesis");
    (*page)->setQuery("apple");
    page->model.reset();
    QTest::qWait(200); // the pool thread answers into a model that is gone
    SUCCEED();
}

TEST(WordsModel, LeavingThePageDuringAnOpeningKeepsTheList) {
    Page page;
    page.type("苹果");
    const QList<ReverseWord> rows = page->result().translations;
    ASSERT_FALSE(rows.isEmpty());
    support::HeldThreadPool held; // the opening is still waiting when the page goes
    page->openTranslation(rows.first());
    page->pageHidden();
    held.release();
    EXPECT_FALSE(page->openingTranslation());
    EXPECT_EQ(page->searched(), "苹果");
    EXPECT_EQ(page->result().translations, rows);
    QTest::qWait(100); // the cancelled opening's answer, if any, writes nothing
    EXPECT_FALSE(page->translationEntry());
}

TEST(WordsModel, TheBookTabSortsItsFoldersAndWordsInTheLocalizedOrder) {
    Page page;
    VocabularyBook& book = page->book();
    for (const char* name : {"Unit 10", "unit 2", "Unit 1"})
        ASSERT_TRUE(book.createFolder(name, std::nullopt));
    for (const char* word : {"apple", "Banana", "apple pie"})
        ASSERT_TRUE(book.add(VocabularyEntry::custom(word), std::nullopt));
    QStringList folders, words;
    for (const WordFolder& folder : page->subfolders())
        folders.append(folder.name);
    for (const BookWord& word : page->folderWords())
        words.append(word.entry.word);
    EXPECT_EQ(folders, (QStringList{"Unit 1", "unit 2", "Unit 10"}));
    EXPECT_EQ(words, (QStringList{"apple", "apple pie", "Banana"}));

    // Nested folders: the title names the whole path; the tab shows the open folder only.
    const WordFolder unit1 = page->subfolders().first();
    page->openFolder(unit1.id);
    ASSERT_TRUE(page->createFolder("Verbs"));
    const WordFolder verbs = page->subfolders().first();
    page->openFolder(verbs.id);
    ASSERT_TRUE(page->createFolder("Irregular"));
    const WordFolder irregular = page->subfolders().first();
    EXPECT_EQ(page->folderTitle(irregular), "Unit 1 / Verbs / Irregular");
    EXPECT_EQ(irregular.parent, verbs.id);
    EXPECT_TRUE(page->folderWords().isEmpty());
    EXPECT_EQ(page->currentFolder()->name, "Verbs");
}

TEST(WordsModel, MasksCoverRowsUntilRevealedAndAreStoredPerAccount) {
    Page page;
    ASSERT_TRUE(page->book().add(VocabularyEntry::custom("apple"), std::nullopt));
    const BookWord apple = page->folderWords().first();
    EXPECT_EQ(Preferences::stored(page.store, Preferences::wordMask), std::nullopt);

    page->setMask(WordMask::english);
    EXPECT_EQ(Preferences::stored(page.store, Preferences::wordMask), "遮挡英文");
    EXPECT_TRUE(page->masked(apple));
    page->reveal(apple);
    EXPECT_FALSE(page->masked(apple));
    page->setMask(WordMask::chinese);
    EXPECT_TRUE(page->masked(apple)) << "a new mask covers every row again";

    page->reveal(apple);
    page->openFolder(std::nullopt);
    EXPECT_TRUE(page->masked(apple)) << "the breadcrumb of the open folder covers again";
}

TEST(WordsModel, AddingByHandLooksTheWordUpAndStoresItInTheFolderOpenAtTheStart) {
    Page page;
    ASSERT_TRUE(page->createFolder("Fruit"));
    const QUuid fruit = page->subfolders().first().id;
    page->openFolder(fruit);

    for (const char* refused : {"苹果", "apple 苹果", "1234", "..."}) {
        page->addDirectly(refused);
        EXPECT_EQ(page->feedback(), "请填写英文单词或短语。") << refused;
    }
    page->addDirectly("   ");
    EXPECT_EQ(page->feedback(), "请填写英文单词或短语。") << "blank text changes nothing";

    {
        support::HeldThreadPool held; // the lookup of the word is still pending while browsing
        page->addDirectly("  \n apple \t");
        page->openFolder(std::nullopt); // browsing meanwhile does not move the word
    }
    ASSERT_TRUE(support::waitFor([&] { return !page->feedback().isEmpty(); }));
    EXPECT_EQ(page->feedback(), "已加入单词本");
    ASSERT_EQ(page->book().words().size(), 1);
    EXPECT_EQ(page->book().words().first().folder, fruit);
    EXPECT_EQ(page->book().words().first().entry.phonetic, "ˈæpl");

    // A misspelling the dictionary does not know is kept as a bare word; accents are fine.
    page->addDirectly("café au lait");
    ASSERT_TRUE(support::waitFor([&] { return page->book().words().size() == 2; }));
    EXPECT_FALSE(page->book().words().last().entry.hasDefinition());

    // Twice into one folder: stored once, the earlier feedback stays, the book says why.
    page->openFolder(std::nullopt);
    page->addDirectly("pear");
    ASSERT_TRUE(support::waitFor([&] { return page->feedback() == "已加入单词本"; }));
    page->addDirectly("Pear");
    ASSERT_TRUE(support::waitFor([&] { return !page->book().error().isEmpty(); }));
    EXPECT_EQ(page->book().error(), "这个单词已在所选文件夹中。");
    EXPECT_EQ(page->feedback(), "已加入单词本");
    EXPECT_EQ(page->book().words().size(), 3);
}

TEST(WordsModel, AddingWithoutADictionaryStoresTheBareWordAndSaysSo) {
    Page page(false);
    page->addDirectly("serendipity");
    ASSERT_TRUE(support::waitFor([&] { return !page->feedback().isEmpty(); }));
    EXPECT_EQ(page->feedback(), "已保存单词，词库读取失败");
    EXPECT_EQ(page->lookupError(), "无法打开本机词库：找不到本机词库文件。");
    EXPECT_EQ(page->book().words().first().entry, VocabularyEntry::custom("serendipity"));
}

TEST(WordsModel, AWordAddedByHandIsSavedAlsoWhenThePageGoesAway) {
    Page page;
    const QString file = page.bookFile();
    page->addDirectly("tomato");
    page.model.reset();
    ASSERT_TRUE(support::waitFor([&] { return fileText(file).contains("tomato"); }));
}

TEST(WordsModel, TheSaveSheetPreselectsTheOpenFolderAndOrdersChoicesByCodePoint) {
    Page page;
    for (const char* name : {"Zeta", "alpha", "Beta"})
        ASSERT_TRUE(page->createFolder(name));
    const QUuid beta = page->subfolders()[1].id;
    page->openFolder(beta);
    ASSERT_TRUE(page->createFolder("gamma"));
    QStringList titles;
    for (const WordFolder& folder : page->saveFolderChoices())
        titles.append(page->folderTitle(folder));
    EXPECT_EQ(titles, (QStringList{"Beta", "Beta / gamma", "Zeta", "alpha"}));

    page.type("apple");
    page->beginSave(*page->result().entry);
    EXPECT_EQ(page->saveFolder(), beta);
    ASSERT_TRUE(page->confirmSave());
    EXPECT_FALSE(page->saveEntry()) << "a saved entry closes the sheet";
    EXPECT_EQ(page->feedback(), "已加入单词本");

    page->beginSave(*page->result().entry);
    EXPECT_FALSE(page->confirmSave());
    EXPECT_TRUE(page->saveEntry()) << "a duplicate keeps the sheet open";
    EXPECT_EQ(page->book().error(), "这个单词已在所选文件夹中。");
    page->setSaveFolder(std::nullopt);
    EXPECT_TRUE(page->confirmSave());
    EXPECT_EQ(page->book().words().size(), 2);

    // A new search clears the feedback.
    page.type("pear");
    EXPECT_TRUE(page->feedback().isEmpty());

    // So does switching to the book: the note belongs to the tab it was given on.
    page->beginSave(*page->result().entry);
    ASSERT_TRUE(page->confirmSave());
    ASSERT_EQ(page->feedback(), "已加入单词本");
    page->setPage(WordPage::book);
    EXPECT_TRUE(page->feedback().isEmpty());
}

TEST(WordsModel, SaveChoicesCompareWholeCodePointsNotUtf16Units) {
    // U+1F4D8 is stored as the surrogates D83D DCD8, below the full-width Ｆ (U+FF26) as
    // UTF-16 units but above it as a code point.
    Page page;
    for (const char* name : {"📘 notes", "Ｆｏｌｄｅｒ", "zebra"})
        ASSERT_TRUE(page->createFolder(name));
    QStringList titles;
    for (const WordFolder& folder : page->saveFolderChoices())
        titles.append(folder.name);
    EXPECT_EQ(titles, (QStringList{"zebra", "Ｆｏｌｄｅｒ", "📘 notes"}));
}
