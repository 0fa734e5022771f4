/*
 * Drives WordDatabase::lookup from query to result, with a glossary and small database files from
 * the fixture. A result carries either an answer, which is an entry or a list of suggestions, or
 * an error; two helpers unpack the answer and fail the test when the other kind arrives. Tests
 * that need special rows, damaged tables or endless statements run SQL on their own copy of the
 * files first and only then look words up.
 */
#include "DictionaryFixture.h"

#include <QCryptographicHash>
#include <thread>

using namespace parvane;
using namespace parvane::test;

namespace {

// Takes the entry out of a result that must have one. After a failed expectation it returns an
// empty entry instead of dereferencing an empty optional, so the caller's comparisons fail
// normally. ASSERT is not possible here, because it needs a function returning void.
VocabularyEntry entryOf(const WordDatabase::LookupResult& result) {
    EXPECT_FALSE(result.error) << (result.error ? result.error->description().toStdString() : "");
    EXPECT_TRUE(result.answer && result.answer->entry);
    return result.answer && result.answer->entry ? *result.answer->entry : VocabularyEntry{};
}

// Counterpart of entryOf for queries that must not resolve to a single word. An empty list is a
// valid outcome and means that nothing was found, whereas a result with no answer at all is a
// failure.
QStringList suggestionsOf(const WordDatabase::LookupResult& result) {
    EXPECT_TRUE(result.answer);
    if (!result.answer)
        return {};
    // The streamed word is evaluated only if the expectation fails, which is exactly when an entry
    // exists to be dereferenced.
    EXPECT_FALSE(result.answer->entry) << result.answer->entry->word.toStdString();
    return result.answer->suggestions;
}

// Hashes the whole content, so equal digests before and after a lookup show that the file's bytes
// did not change.
QByteArray digest(const QString& path) {
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

} // namespace

// Passing std::nullopt as the path means there is no database. Blank queries and glossary terms
// are still answered; other words end in the error of kind missing.
TEST(WordLookupFrame, EmptyQueriesAndTheGlossaryNeedNoDatabase) {
    const auto empty =
        WordDatabase::lookup("   \t ", std::nullopt, fixtureGlossary, CancellationToken());
    ASSERT_TRUE(empty.answer);
    EXPECT_TRUE(empty.answer->isEmpty());

    const auto acronym =
        WordDatabase::lookup("ncea", std::nullopt, fixtureGlossary, CancellationToken());
    // The query is in lower case, but the entry carries the glossary's own spelling.
    const VocabularyEntry ncea = entryOf(acronym);
    EXPECT_EQ(ncea.word, "NCEA");
    // For an acronym the expansion comes first, then a line feed, then the meaning.
    EXPECT_EQ(ncea.english, "National Certificate of Educational Achievement\nNew Zealand's main "
                            "secondary school qualification");
    EXPECT_EQ(ncea.chinese, "国家教育成绩证书");
    EXPECT_EQ(ncea.glossaryAddress(), QUrl("https://www2.nzqa.govt.nz/ncea/"));
    EXPECT_TRUE(ncea.phonetic.isEmpty());
    EXPECT_TRUE(ncea.senses.isEmpty());
    EXPECT_FALSE(ncea.cedictMatch);

    // Not an acronym: the meaning alone. A reference that is no address still marks the entry
    // as the glossary's, as a relative reference holding the text. Chinese queries are
    // answered by the glossary too, before the Chinese path.
    const VocabularyEntry standard = entryOf(
        WordDatabase::lookup("成绩标准", std::nullopt, fixtureGlossary, CancellationToken()));
    EXPECT_EQ(standard.english, "A standard that describes what a student must do");
    ASSERT_TRUE(standard.glossaryReference);
    EXPECT_TRUE(standard.glossaryAddress()->isRelative());
    EXPECT_EQ(standard.glossaryAddress()->path(QUrl::FullyDecoded), "not a link");

    // With no database the result has no answer at all, unlike the blank query above, whose answer
    // exists but is empty. Callers can thus tell a missing dictionary from a search that found
    // nothing.
    const auto missing =
        WordDatabase::lookup("apple", std::nullopt, fixtureGlossary, CancellationToken());
    EXPECT_FALSE(missing.answer);
    EXPECT_EQ(missing.error, DictionaryError{DictionaryError::Kind::missing});
}

TEST(WordLookupFrame, EveryGlossaryEntryKeepsItsReferenceThroughTheBookFile) {
    // An address stays one; any other text, however much of it looks like parts of an address,
    // is kept whole as the path of a relative reference.
    const struct {
        const char* reference;
        bool address;
    } cases[] = {
        {"https://www2.nzqa.govt.nz/ncea/", true},
        {"NCEA Mathematics & Statistics · Level 2 · Trigonometry", false},
        {"Level 1: Algebra", false},
        {"100% of the standard?#1 //x", false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reference);
        const QString text = QString::fromUtf8(c.reference);
        // The acronym field is left empty, so only the reference text differs between the rows.
        const VocabularyEntry entry =
            WordDatabase::glossaryEntry({"term", {}, "meaning", "术语", text});
        // Even the empty reference must leave the optional set, because its presence is what marks
        // the entry as the glossary's.
        ASSERT_TRUE(entry.glossaryReference);
        const QUrl reference = *entry.glossaryAddress();
        EXPECT_EQ(!reference.isRelative(), c.address);
        // In a URL, "%", "?" and "#" would start an escape, a query and a fragment. Comparing the
        // fully decoded path with the whole text shows that nothing was split off or lost, as in
        // "100% of the standard?#1 //x".
        EXPECT_EQ(c.address ? reference.toString() : reference.path(QUrl::FullyDecoded), text);
        // Stored in the book and read back, it is the same entry, still the glossary's.
        EXPECT_EQ(VocabularyEntry::fromJson(entry.toJson()), entry);
    }
}

TEST(WordLookupFrame, BrokenFilesGiveTheirErrorAndAreNeverWritten) {
    struct Case {
        const char* name;
        QByteArray alteration; // SQL run on the fixture first; empty = replace with junk
        const char* query;
        DictionaryError::Kind kind;
    };
    const std::vector<Case> cases = {
        {"no synsets table", "DROP TABLE synsets", "apple", DictionaryError::Kind::corrupt},
        {"no chinese table", "DROP TABLE chinese", "苹果", DictionaryError::Kind::corrupt},
        {"no column", "ALTER TABLE dictionary DROP COLUMN ipa", "apple",
         DictionaryError::Kind::corrupt},
        {"not a database", "", "apple", DictionaryError::Kind::corrupt},
    };
    for (const Case& c : cases) {
        // Fresh files for each row, so that one alteration does not carry over into the next.
        DictionaryFiles files;
        if (c.alteration.isEmpty()) {
            QFile file(files.mainPath());
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(QByteArray(8192, 'x'));
        } else {
            files.alterMain(c.alteration);
        }
        // Taken after the alteration and before the lookup, so that any difference found later can
        // only come from the lookup.
        const QByteArray before = digest(files.mainPath());
        const auto result = look(c.query, files);
        EXPECT_FALSE(result.answer) << c.name;
        EXPECT_EQ(result.error, DictionaryError{c.kind}) << c.name;
        EXPECT_EQ(digest(files.mainPath()), before) << c.name;
    }

    DictionaryFiles files;
    // A path with no file behind it is reported as unreadable, not corrupt, and the lookup must
    // not leave a new file there, as SQLite does by default when it opens a missing path for
    // writing.
    const auto absent = WordDatabase::lookup("apple", files.mainPath() + ".absent", fixtureGlossary,
                                             CancellationToken());
    EXPECT_EQ(absent.error, DictionaryError{DictionaryError::Kind::unreadable});
    EXPECT_FALSE(QFile::exists(files.mainPath() + ".absent"));
}

TEST(WordLookupFrame, EntriesFromRowsAndSenses) {
    DictionaryFiles files;
    const VocabularyEntry apple = entryOf(look("apple", files));
    EXPECT_EQ(apple.word, "apple");
    EXPECT_EQ(apple.phonetic, "ˈæpl");
    EXPECT_EQ(apple.chinese, "n. 苹果\n[医] 苹果");
    // ASSERT, because the lines below index into the list and would read past its end if it were
    // shorter.
    ASSERT_EQ(apple.senses.size(), 2);
    EXPECT_EQ(apple.senses[0].id, 1);
    EXPECT_EQ(apple.senses[0].examples, (QStringList{"an apple a day", "apple pie"}));
    EXPECT_EQ(apple.senses[1].id, 2);
    EXPECT_TRUE(apple.senses[1].examples.isEmpty()); // malformed examples keep the sense

    const VocabularyEntry padded = entryOf(look("padded", files));
    EXPECT_EQ(padded.chinese, "a\nb");
    EXPECT_EQ(padded.english, "two sides");

    const VocabularyEntry zygote = entryOf(look("Zygote", files));
    EXPECT_EQ(zygote.word, "zygote");
    // All three text fields are empty, yet the word is still an entry, because it has a sense.
    // Compare "blank" in the next test, which is only suggested.
    EXPECT_TRUE(zygote.chinese.isEmpty() && zygote.english.isEmpty() && zygote.phonetic.isEmpty());
    ASSERT_EQ(zygote.senses.size(), 1);
    EXPECT_TRUE(zygote.senses[0].examples.isEmpty()); // NULL examples
}

// Each query shows one way of reading English input: trimmed, with spaces and hyphens exchanged or
// dropped, through a listed base form, through CC-CEDICT, through a stem, as a near miss or as a
// prefix. A base or stem reading that leads to one word gives that word's entry; one that leads to
// several gives suggestions, since the lookup does not choose between them.
TEST(EnglishLookup, ReadingsInOrder) {
    struct Case {
        const char* query;
        const char* word;        // the entry's word, or nullptr for suggestions
        QStringList suggestions; // when no entry
    };
    // "studies" has the candidate stems study, studie and studi, but only study is in the
    // dictionary, so it becomes the entry. "hoped" finds both hop and hope, so both are suggested.
    // The near misses and prefix hits are suggested even when there is just one, as with
    // "recieve".
    const std::vector<Case> cases = {
        {"apple.", "apple", {}},
        {"\u201Capple\u201D", "apple", {}},
        {"'apple'", "apple", {}},
        {"(Apple!)", "apple", {}},
        {"state of the art", "state-of-the-art", {}},
        {"ice-cream", "ice cream", {}},
        {"e-mail", "email", {}},
        {"Don\u2019t", "don't", {}},
        {"ran", "run", {}},                 // one listed base
        {"axes", nullptr, {"axe", "axis"}}, // two bases: suggested, in the statement's order
        {"kumquat", "kumquat", {}},         // CC-CEDICT only
        {"studies", "study", {}},           // one stem
        {"colour", "color", {}},            // a row without definition, then the spelling stem
        {"happier", "happy", {}},
        {"hoped", nullptr, {"hop", "hope"}}, // two stems
        {"recieve", nullptr, {"receive"}},   // near miss
        {"londn", nullptr, {"London"}},      // near miss by term, spelling as stored
        {"phot", nullptr, {"photo", "photograph", "photographer", "photon", "photosynthesis"}},
        {"xyz", nullptr, {}},
        {"''", nullptr, {}},
        {"blank", nullptr, {"blank"}}, // a row without definition is only a prefix hit
        {".,", nullptr, {}},
    };
    DictionaryFiles files;
    for (const Case& c : cases) {
        const auto result = look(QString::fromUtf8(c.query), files);
        // ASSERT guards the dereferences below; a lookup that finds nothing must still give an
        // answer, only an empty one.
        ASSERT_TRUE(result.answer) << c.query;
        if (c.word) {
            ASSERT_TRUE(result.answer->entry) << c.query;
            EXPECT_EQ(result.answer->entry->word, QString::fromUtf8(c.word)) << c.query;
            EXPECT_TRUE(result.answer->suggestions.isEmpty()) << c.query;
        } else {
            EXPECT_FALSE(result.answer->entry) << c.query;
            EXPECT_EQ(result.answer->suggestions, c.suggestions) << c.query;
        }
        EXPECT_TRUE(result.answer->translations.isEmpty()) << c.query;
    }
}

TEST(EnglishLookup, CedictEntryAndItsRemoval) {
    DictionaryFiles files;
    const VocabularyEntry kumquat = entryOf(look("kumquat", files));
    EXPECT_EQ(kumquat.chinese, "金桔；金柑；金橘");
    // When CC-CEDICT is the only source, its text fills both the Chinese field and the match.
    EXPECT_EQ(kumquat.cedictMatch, kumquat.chinese);
    EXPECT_TRUE(kumquat.english.isEmpty() && kumquat.phonetic.isEmpty());

    // Kept from before the removal, so the whole answer can be compared: a word found in the main
    // file must not change when CC-CEDICT is gone.
    const auto before = look("apple", files);
    files.removeCedict();
    EXPECT_EQ(look("apple", files).answer, before.answer);
    // Without CC-CEDICT the word is simply not found. suggestionsOf also checks that an answer
    // exists, so the absence of that file must not surface as an error.
    EXPECT_EQ(suggestionsOf(look("kumquat", files)), QStringList());
}

TEST(EnglishLookup, NearMissGateAndSuggestionLimit) {
    DictionaryFiles files;
    // The stored term is these 28 letters plus a "b", so it is one insertion away from the
    // 28-letter query, which may scan for near misses. The query of 29 times "a" is one
    // substitution away from the same term but is over the length limit and gets nothing.
    const QByteArray longWord(28, 'a');
    files.alterMain("INSERT INTO dictionary VALUES ('reciev', 'reciev', '', '', ''),"
                    "('rec1eve', 'rec1eve', '', 'x', ''), ('" +
                    longWord + "b', 'long', '', 'x', '');");
    // Rows without a definition still count; the rows come in the statement's (term) order.
    EXPECT_EQ(suggestionsOf(look("recieve", files)), (QStringList{"rec1eve", "receive", "reciev"}));
    // One edit away, but gated: a digit, a space, an apostrophe, 3 letters, 29 letters.
    for (const QByteArray& query : {QByteArray("receiv3"), QByteArray("rece ive"),
                                    QByteArray("receive'"), QByteArray("rnu"), QByteArray(29, 'a')})
        EXPECT_EQ(suggestionsOf(look(QString::fromUtf8(query), files)), QStringList())
            << query.data();
    // The suggestion is the row's spelling column, "long", and not the term that matched.
    EXPECT_EQ(suggestionsOf(look(QString::fromUtf8(longWord), files)), QStringList{"long"});

    // Builds zzq0 to zzq19 as rows without definitions, so they can only appear as suggestions.
    // The query "zzq" has three letters, too short for near misses, which leaves the listed bases
    // and the prefix hits to fill the list.
    QByteArray many = "INSERT INTO dictionary VALUES ";
    for (int i = 0; i < 20; ++i)
        many += QByteArray(i ? "," : "") + "('zzq" + QByteArray::number(i) + "', 'zzq" +
                QByteArray::number(i) + "', '', '', '')";
    files.alterMain(many + ";INSERT INTO forms VALUES ('zzq', 'zzqa'), ('zzq', 'zzqb');");
    const QStringList suggestions = suggestionsOf(look("zzq", files));
    EXPECT_EQ(suggestions.size(), 10); // two bases and the first eight prefix hits
    // Bases come before prefix hits. The two bases have no dictionary rows of their own, and are
    // suggested all the same.
    EXPECT_EQ(suggestions.mid(0, 3), (QStringList{"zzqa", "zzqb", "zzq0"}));
}

TEST(EnglishLookup, NearMissScanEndsAtItsSixthKeptRow) {
    DictionaryFiles files;
    // The rows come in term order; the one after the sixth match fails as soon as it is
    // stepped to, so a scan that reads on turns the lookup into a read error.
    files.alterMain("ALTER TABLE dictionary RENAME TO stored;"
                    "CREATE VIEW dictionary AS SELECT term, CASE WHEN term = 'wxgmm' "
                    "THEN json('not json') ELSE spelling END AS spelling, ipa, zh, en FROM stored;"
                    "INSERT INTO stored VALUES ('wxamm', 'wxamm', '', '', ''),"
                    "('wxbmm', 'wxbmm', '', '', ''), ('wxcmm', 'wxcmm', '', '', ''),"
                    "('wxdmm', 'wxdmm', '', '', ''), ('wxemm', 'wxemm', '', '', ''),"
                    "('wxfmm', 'wxfmm', '', '', ''), ('wxgmm', 'wxgmm', '', '', '');");
    const auto result = look("wxmmm", files);
    // Checked on its own, so that a scan that read too far shows up as an error and not just as a
    // missing answer.
    EXPECT_FALSE(result.error.has_value());
    EXPECT_EQ(suggestionsOf(result),
              (QStringList{"wxamm", "wxbmm", "wxcmm", "wxdmm", "wxemm", "wxfmm"}));
}

TEST(WordLookupFrame, CancellationEndsAsCancelledNeverAsAReadError) {
    DictionaryFiles files;
    // Cancelled before the lookup begins: the result must be the cancelled error, even though
    // "apple" is in the dictionary.
    CancellationSource before;
    before.cancel();
    EXPECT_EQ(
        WordDatabase::lookup("apple", files.mainPath(), fixtureGlossary, before.token()).error,
        DictionaryError{DictionaryError::Kind::cancelled});

    // Endless views: only the progress handler can end these statements.
    const QByteArray endless = "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n) ";
    files.alterMain("DROP TABLE chinese; CREATE VIEW chinese AS " + endless +
                    "SELECT 'w' || x AS term, '苹果' || x AS gloss, x AS popularity FROM n;"
                    "DROP TABLE forms; CREATE VIEW forms AS " +
                    endless + "SELECT 'f' || x AS form, 'b' AS base FROM n;");
    // Each query leads into one of the endless views. Every generated gloss contains 苹果, so
    // matching rows never run out; no generated form equals "unknownword", so the search for one
    // never finishes.
    for (const char* query : {"苹果", "unknownword"}) {
        CancellationSource source;
        // The lookup blocks this thread, so the cancel has to come from another. The short sleep
        // gives the statement time to start, which makes this an interruption and not the
        // cancelled-beforehand case above.
        std::thread canceller([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            source.cancel();
        });
        const auto result =
            WordDatabase::lookup(query, files.mainPath(), fixtureGlossary, source.token());
        // The thread holds a reference to source, so it must finish before source goes out of
        // scope at the end of this round.
        canceller.join();
        EXPECT_FALSE(result.answer) << query;
        EXPECT_EQ(result.error, DictionaryError{DictionaryError::Kind::cancelled}) << query;
    }
}
