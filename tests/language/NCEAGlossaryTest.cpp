#include "language/NCEAGlossary.h"

#include "platform/Resources.h"
#include "support/NonRegularFiles.h"
#include "support/ResourceOverride.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>

using namespace parvane;

namespace {

// Entries chosen to show each rule: multi-word and single-word spoken forms, a term without
// a spoken form, an alias equal to its term, a term holding "$" and "\", two-character forms,
// and a later entry that builds on an earlier one's replacement.
const QByteArray fixtureGlossary = R"json([
 {"term": "Achievement Standard", "aliases": ["AS", "achievement std"],
  "meaning": "A unit of assessment.", "chinese": "成就标准", "reference": "NZQA",
  "speech": "achievement standard", "level": 1},
 {"term": "pH", "aliases": ["potential of hydrogen"], "meaning": "Acidity.",
  "chinese": "酸碱度", "reference": "Chemistry", "speech": "p h"},
 {"term": "NCEA", "aliases": ["National Certificate of Educational Achievement"],
  "meaning": "The qualification.", "chinese": "国家教育成绩证书", "reference": "",
  "speech": "n c e a"},
 {"term": "Level 1 NCEA", "aliases": ["NCEA", "L1"], "meaning": "The first level.",
  "chinese": "一级", "reference": "", "speech": "level one NCEA"},
 {"term": "Photosynthesis", "aliases": ["light synthesis"], "meaning": "Plants make sugar.",
  "chinese": "光合作用", "reference": "Biology", "speech": null},
 {"term": "Mitosis", "aliases": ["Mitosis"], "meaning": "Cell division.", "chinese": "有丝分裂",
  "reference": "Biology", "speech": "my tosis"},
 {"term": "Price $1 \\1", "aliases": ["P$"], "meaning": "A literal test.", "chinese": "价格",
  "reference": "", "speech": "price dollar one"},
 {"term": "Calculus", "aliases": ["Cal", "Calculus"], "meaning": "Change.", "chinese": "微积分",
  "reference": "Maths", "speech": "calculus"},
 {"term": "function", "aliases": ["fn"], "meaning": "A mapping.", "chinese": "函数",
  "reference": "Maths"},
 {"term": "Newton's second law", "aliases": [], "meaning": "F = ma.", "chinese": "牛顿第二定律",
  "reference": "Physics"}
])json";

class NCEAGlossaryTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(resources.write(QStringLiteral("NCEAGlossary.json"), fixtureGlossary));
    }
    support::ResourceOverride resources{NCEAGlossary::reloadForTesting};
};

QString termOf(const QString& query) {
    const std::optional<NCEAGlossary::Term> found = NCEAGlossary::lookup(query);
    return found ? found->term : QStringLiteral("<none>");
}

} // namespace

TEST_F(NCEAGlossaryTest, LoadsEveryEntryInFileOrder) {
    const QList<NCEAGlossary::Term> terms = NCEAGlossary::terms();
    ASSERT_EQ(terms.size(), 10);
    EXPECT_EQ(terms[0], (NCEAGlossary::Term{"Achievement Standard",
                                            {"AS", "achievement std"},
                                            "A unit of assessment.",
                                            "成就标准",
                                            "NZQA",
                                            QStringLiteral("achievement standard")}));
    EXPECT_EQ(terms[4].speech, std::nullopt); // null counts as absent
    EXPECT_EQ(terms[6].term, QStringLiteral("Price $1 \\1"));
    EXPECT_EQ(terms[8].speech, std::nullopt); // absent
    EXPECT_EQ(terms[9].term, QStringLiteral("Newton's second law"));
}

TEST_F(NCEAGlossaryTest, SpeechHintsAreTheFormsLongerThanTwoCharactersInOrder) {
    const QStringList expected = {"Achievement Standard",
                                  "achievement std",
                                  "achievement standard", // "AS" is too short
                                  "potential of hydrogen",
                                  "p h", // "pH" is too short
                                  "NCEA",
                                  "National Certificate of Educational Achievement",
                                  "n c e a",
                                  "Level 1 NCEA",
                                  "NCEA",
                                  "level one NCEA", // duplicates stay
                                  "Photosynthesis",
                                  "light synthesis",
                                  "Mitosis",
                                  "Mitosis",
                                  "my tosis",
                                  "Price $1 \\1",
                                  "price dollar one",
                                  "Calculus",
                                  "Cal",
                                  "Calculus",
                                  "calculus",
                                  "function", // "fn" is too short
                                  "Newton's second law"};
    EXPECT_EQ(NCEAGlossary::speechHints(), expected);
}

TEST_F(NCEAGlossaryTest, NormalizeReplacesMultiWordSpokenFormsByTheirTerms) {
    struct Case {
        const char* text;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"we met the ACHIEVEMENT Standard today", "we met the Achievement Standard today"},
        {"the p h of water, the P H of acid", "the pH of water, the pH of acid"},
        {"not inside words: ap h, p hat", "not inside words: ap h, p hat"},
        {"n c e a results", "NCEA results"},
        // Entries apply in file order, so a later entry sees an earlier one's replacement.
        {"level one n c e a", "Level 1 NCEA"},
        // The term is inserted as text: "$1" and "\1" are no group references.
        {"the price dollar one offer", "the Price $1 \\1 offer"},
        // A single-word spoken form replaces nothing.
        {"calculus and CALCULUS", "calculus and CALCULUS"},
        {"my tosis", "Mitosis"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NCEAGlossary::normalize(QString::fromUtf8(c.text)), QString::fromUtf8(c.expected))
            << c.text;
}

TEST_F(NCEAGlossaryTest, ExpandForTranslationAddsTheFirstAliasToEachWholeWordTerm) {
    struct Case {
        const char* text;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"The Achievement Standard is hard", "The Achievement Standard (AS) is hard"},
        {"Achievement Standard or Achievement Standard",
         "Achievement Standard (AS) or Achievement Standard (AS)"},
        // The term must match in letter case and as whole words.
        {"the achievement standard", "the achievement standard"},
        {"Achievement Standards", "Achievement Standards"},
        // The alias is already there, in any letter case ("as" inside "was" counts too).
        {"Achievement Standard, or AS", "Achievement Standard, or AS"},
        {"it was the Achievement Standard", "it was the Achievement Standard"},
        {"the pH is 7", "the pH (potential of hydrogen) is 7"},
        {"the pH, the POTENTIAL OF HYDROGEN", "the pH, the POTENTIAL OF HYDROGEN"},
        // No spoken form: never expanded, even with aliases.
        {"Photosynthesis matters", "Photosynthesis matters"},
        // A first alias equal to the term adds nothing.
        {"Mitosis", "Mitosis"},
        // "$" and "\" in term and alias are text, both in the match and in the replacement.
        {"pay Price $1 \\1 now", "pay Price $1 \\1 (P$) now"},
        {"Price $1 \\10", "Price $1 \\10"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NCEAGlossary::expandForTranslation(QString::fromUtf8(c.text)),
                  QString::fromUtf8(c.expected))
            << c.text;
}

TEST_F(NCEAGlossaryTest, LookupFindsAnEntryByAnyOfItsForms) {
    struct Case {
        const char* query;
        const char* term;
    };
    const std::vector<Case> cases = {
        {"Achievement Standard", "Achievement Standard"},
        {"  achievement   STANDARD\n", "Achievement Standard"},
        {"achievement std", "Achievement Standard"},
        {"成就标准", "Achievement Standard"},
        {"成就標準", "Achievement Standard"}, // typed in Traditional characters
        {"酸碱度", "pH"},
        {"酸鹼度", "pH"},
        {"newton’s  second law", "Newton's second law"}, // curly apostrophe
        {"NEWTON'S SECOND LAW", "Newton's second law"},
        // Two-character forms must be typed as written (apart from surrounding blanks).
        {"pH", "pH"},
        {"ph", "<none>"},
        {"PH", "<none>"},
        {"AS", "Achievement Standard"},
        {" AS ", "Achievement Standard"},
        {"as", "<none>"},
        {"fn", "function"},
        {"FN", "<none>"},
        {"函数", "function"},
        {"函數", "function"}, // a two-character Chinese term typed in Traditional characters
        // The first entry with a matching form wins.
        {"NCEA", "NCEA"},
        {"ncea", "NCEA"},
        {"L1", "Level 1 NCEA"},
        {"Level 1 NCEA", "Level 1 NCEA"},
        {"Calculus", "Calculus"},
        {"achievement", "<none>"},
        {"", "<none>"},
        {"   ", "<none>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(termOf(QString::fromUtf8(c.query)), QString::fromUtf8(c.term)) << c.query;
    EXPECT_EQ(NCEAGlossary::lookup(QStringLiteral("酸碱度"))->meaning, QStringLiteral("Acidity."));
}

TEST_F(NCEAGlossaryTest, AMalformedGlossaryIsEmpty) {
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    const QByteArray good = R"({"term": "pH", "aliases": ["potential of hydrogen"],
        "meaning": "m", "chinese": "酸碱度", "reference": "r", "speech": "p h"})";
    const std::vector<Case> cases = {
        {"not JSON", "[" + good},
        {"an empty file", ""},
        {"an object instead of an array", good},
        {"an entry that is not an object", "[" + good + ", \"pH\"]"},
        {"a required member missing", "[" + good + R"(, {"term": "x", "aliases": [],
            "meaning": "m", "reference": "r"}])"},
        {"a term that is not text", "[" + good + R"(, {"term": 3, "aliases": [],
            "meaning": "m", "chinese": "c", "reference": "r"}])"},
        {"an alias that is not text", "[" + good + R"(, {"term": "x", "aliases": ["a", 1],
            "meaning": "m", "chinese": "c", "reference": "r"}])"},
        {"aliases that are not a list", "[" + good + R"(, {"term": "x", "aliases": "a",
            "meaning": "m", "chinese": "c", "reference": "r"}])"},
        {"a spoken form that is not text", "[" + good + R"(, {"term": "x", "aliases": [],
            "meaning": "m", "chinese": "c", "reference": "r", "speech": ["x y"]}])"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(resources.write(QStringLiteral("NCEAGlossary.json"), c.bytes));
        NCEAGlossary::reloadForTesting();
        EXPECT_TRUE(NCEAGlossary::terms().isEmpty());
        EXPECT_TRUE(NCEAGlossary::speechHints().isEmpty());
        EXPECT_EQ(NCEAGlossary::normalize(QStringLiteral("the p h")), QStringLiteral("the p h"));
        EXPECT_EQ(NCEAGlossary::expandForTranslation(QStringLiteral("the pH")),
                  QStringLiteral("the pH"));
        EXPECT_EQ(NCEAGlossary::lookup(QStringLiteral("pH")), std::nullopt);
    }
    // The same entry on its own loads.
    ASSERT_TRUE(resources.write(QStringLiteral("NCEAGlossary.json"), "[" + good + "]"));
    NCEAGlossary::reloadForTesting();
    EXPECT_EQ(NCEAGlossary::normalize(QStringLiteral("the p h")), QStringLiteral("the pH"));
}

TEST_F(NCEAGlossaryTest, IsLoadedOnceAndMayBeUsedFromManyThreads) {
    EXPECT_EQ(NCEAGlossary::terms().size(), 10);
    ASSERT_TRUE(resources.write(QStringLiteral("NCEAGlossary.json"), "[]"));
    EXPECT_EQ(NCEAGlossary::terms().size(), 10);

    std::vector<std::thread> threads;
    std::vector<int> wrong(6, 0);
    for (size_t t = 0; t < wrong.size(); ++t)
        threads.emplace_back([t, &wrong] {
            for (int i = 0; i < 100; ++i) {
                if (termOf(QStringLiteral("函數")) != u"function")
                    ++wrong[t];
                if (NCEAGlossary::normalize(QStringLiteral("p h")) != u"pH")
                    ++wrong[t];
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong, std::vector<int>(wrong.size(), 0));
}

// A pipe in the resource folder is no file: it is passed over, never opened (which would wait
// for a writer), and the bundled glossary is read instead.
TEST(NCEAGlossaryResource, APipeInTheResourceFolderIsPassedOverAtOnce) {
    support::ResourceOverride resources{NCEAGlossary::reloadForTesting};
    const QString path = resources.path() + QStringLiteral("/NCEAGlossary.json");
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    const support::PipeWatch watch(path);
    EXPECT_FALSE(NCEAGlossary::terms().isEmpty());
    EXPECT_FALSE(watch.stalled()) << "the glossary waited on the pipe";
}

TEST(NCEAGlossaryResource, TheBundledGlossaryLoadsWithEveryEntryWellFormed) {
    // Read the glossary that ships with the program, not a test folder's.
    const QByteArray saved = qgetenv("PARVANE_RESOURCE_DIR");
    qunsetenv("PARVANE_RESOURCE_DIR");
    NCEAGlossary::reloadForTesting();
    const std::optional<QByteArray> bytes = Resources::read(QStringLiteral("NCEAGlossary.json"));
    const QList<NCEAGlossary::Term> terms = NCEAGlossary::terms();
    if (!saved.isNull())
        qputenv("PARVANE_RESOURCE_DIR", saved);

    ASSERT_TRUE(bytes) << "resources/NCEAGlossary.json is not bundled";
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(*bytes, &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    // The loader takes all entries or none: a single malformed one empties the glossary.
    ASSERT_FALSE(terms.isEmpty()) << "the bundled glossary does not decode";
    EXPECT_EQ(terms.size(), document.array().size());

    for (const NCEAGlossary::Term& entry : terms) {
        SCOPED_TRACE(entry.term.toStdString());
        EXPECT_FALSE(entry.term.trimmed().isEmpty());
        EXPECT_FALSE(entry.chinese.trimmed().isEmpty());
        EXPECT_FALSE(entry.meaning.trimmed().isEmpty());
        for (const QString& alias : entry.aliases)
            EXPECT_FALSE(alias.trimmed().isEmpty());
        if (entry.speech) {
            EXPECT_FALSE(entry.speech->trimmed().isEmpty());
        }
        // Every entry can be found by its own term and its Chinese term.
        EXPECT_TRUE(NCEAGlossary::lookup(entry.term));
        EXPECT_TRUE(NCEAGlossary::lookup(entry.chinese));
    }
    NCEAGlossary::reloadForTesting();
}
