/*
 * Runs the asynchronous dictionary search to its end and checks what it leans on: the subject
 * glossary, the installed database's path, the licence notices and the error texts. QCoro::waitFor
 * holds each test until the search task has finished. A result carries an answer or an error kind,
 * and a search without a database path ends as missing unless the glossary knows the term.
 */
#include "DictionaryFixture.h"
#include "dictionary/DictionarySources.h"
#include "language/DictionaryLookup.h"
#include "support/ResourceOverride.h"

#include <QCoroTask>
#include <QDir>

using namespace parvane;
using namespace parvane::test;

TEST(DictionarySearch, RunsOffTheCallingThreadAndAnswers) {
    DictionaryFiles files;
    const auto answer = QCoro::waitFor(
        DictionaryLookup::search(QStringLiteral("apple"), files.mainPath(), CancellationToken()));
    ASSERT_TRUE(answer.answer && answer.answer->entry);
    EXPECT_EQ(answer.answer->entry->word, "apple");

    // Word and path are the same as above, so only the token, cancelled before the search starts,
    // can account for the different result.
    CancellationSource cancelled;
    cancelled.cancel();
    const auto none = QCoro::waitFor(
        DictionaryLookup::search(QStringLiteral("apple"), files.mainPath(), cancelled.token()));
    EXPECT_EQ(none.error, DictionaryError{DictionaryError::Kind::cancelled});

    // The word must be one the glossary lacks, or the glossary would answer before the absent path
    // mattered.
    const auto missing = QCoro::waitFor(DictionaryLookup::search(
        QStringLiteral("zzzz unknown"), std::optional<QString>(), CancellationToken()));
    EXPECT_EQ(missing.error, DictionaryError{DictionaryError::Kind::missing});
}

TEST(DictionarySearch, TheSubjectGlossaryAnswersFirst) {
    // A glossary term with a Chinese name is found by either form, without any database.
    const std::optional<WordDatabase::GlossaryTerm> term =
        DictionaryLookup::glossaryTerm(QStringLiteral("Accounting Equation"));
    ASSERT_TRUE(term);
    EXPECT_EQ(term->chinese, "会计等式");
    // The query is in traditional script while the term holds 会计等式, so the match depends on
    // converting the script first.
    const auto answer = QCoro::waitFor(DictionaryLookup::search(
        QStringLiteral("會計等式"), std::optional<QString>(), CancellationToken()));
    ASSERT_TRUE(answer.answer && answer.answer->entry);
    EXPECT_EQ(answer.answer->entry->word, "accounting equation");
    // Its reference is the name of a standard, no address: kept as text, never a web link.
    ASSERT_TRUE(answer.answer->entry->glossaryReference);
    // Decoding the path undoes any percent-encoding of the spaces and dots. A QUrl without a
    // scheme is relative, which is what tells this text from a link.
    EXPECT_EQ(answer.answer->entry->glossaryAddress()->path(QUrl::FullyDecoded),
              "NCEA Accounting · Level 1 · Financial information");
    EXPECT_TRUE(answer.answer->entry->glossaryAddress()->isRelative());
}

TEST(DictionarySearch, FindsTheInstalledDatabaseAndTheLicenceNotices) {
    support::ResourceOverride resources([] {});
    // One letter is enough content, because only the file's path is asked for.
    EXPECT_TRUE(resources.write(WordDatabase::mainFileName, "x"));
    EXPECT_EQ(WordDatabase::defaultResource(),
              QDir::cleanPath(resources.path() + "/" + WordDatabase::mainFileName));

    QStringList names;
    for (const DictionarySources::Notice& notice : DictionarySources::notices()) {
        names.append(notice.name);
        EXPECT_FALSE(notice.text.isEmpty()) << notice.name.toStdString();
        EXPECT_TRUE(notice.url.startsWith("https://")) << notice.name.toStdString();
    }
    EXPECT_EQ(names, (QStringList{"ECDICT", "CC-CEDICT", "Princeton WordNet", "jieba"}));

    // A name that is no text empties the whole list. The four notices were read above, before this
    // write, so the new result also shows that the file is read again on each call.
    EXPECT_TRUE(resources.write("DictionarySources.json", "[{\"name\": 1}]"));
    EXPECT_TRUE(DictionarySources::notices().isEmpty());
}

TEST(DictionaryError, EveryKindHasItsOwnText) {
    QStringList texts;
    for (const auto kind : {DictionaryError::Kind::cancelled, DictionaryError::Kind::missing,
                            DictionaryError::Kind::unreadable, DictionaryError::Kind::corrupt})
        texts.append(DictionaryError{kind}.description());
    texts.removeDuplicates();
    EXPECT_EQ(texts.size(), 4);
}
