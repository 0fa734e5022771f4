// Which on-device languages can be offered and which assets serve a language pair, over fake
// recognizer and translator backends and a loopback pack catalog.
#include "language/LocalAssets.h"

#include "language/LocalLanguageStore.h"
#include "language/PackCatalog.h"
#include "support/FakeSpeech.h"
#include "support/FakeTranslation.h"
#include "support/PackServer.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace parvane {
namespace {

// The key is the maximal identifier without its region. en-GB and en-US therefore share en-Latn,
// while zh-TW, which names no script, still gets Hant from its region and zh gets Hans.
TEST(LanguageKey, LanguageAndScriptOfTheMaximalIdentifier) {
    const std::pair<const char*, const char*> rows[] = {
        {"en", "en-Latn"},    {"en-GB", "en-Latn"}, {"en-US", "en-Latn"}, {"zh-Hans-CN", "zh-Hans"},
        {"zh-TW", "zh-Hant"}, {"zh", "zh-Hans"},    {"es-MX", "es-Latn"}};
    for (const auto& [code, key] : rows)
        EXPECT_EQ(LocalLanguageStore::key(code), key) << code;
    EXPECT_NE(LocalLanguageStore::key("zh-Hans-CN"), LocalLanguageStore::key("zh-TW"));
}

TEST(LanguageKey, EnglishIsTheLanguageSubtagOfTheMaximalIdentifier) {
    // The last two rows are the edge cases. An undetermined language and an empty code must not
    // count as English, although the CLDR likely-subtags data expands und to en-Latn-US.
    const std::pair<const char*, bool> rows[] = {
        {"en", true},       {"en-GB", true}, {"en-US", true}, {"en-Latn-AU", true},
        {"zh-Hans", false}, {"es", false},   {"und", false},  {"", false}};
    for (const auto& [code, english] : rows)
        EXPECT_EQ(LocalLanguageStore::isEnglish(code), english) << code;
}

TEST(OrderedCodes, BestCandidatesFirst) {
    struct Row {
        const char* requested;
        QStringList candidates;
        QStringList expected;
    };
    // The result does not follow the order of the candidates: for en, en-US is listed first and
    // comes out last. An exact match leads, so zh-Hans-CN goes before zh-CN although both mean the
    // same. Candidates of another language or script are dropped, as fr-FR and zh-TW are here, so
    // the list can come back empty.
    const Row rows[] = {
        {"en", {"en-US", "fr-FR", "en-GB", "en-AU"}, {"en-GB", "en-AU", "en-US"}},
        {"en-US", {"en-GB", "en-US", "en-AU"}, {"en-US", "en-AU", "en-GB"}},
        {"zh-Hans-CN", {"zh-CN", "zh-Hans-CN", "zh-TW"}, {"zh-Hans-CN", "zh-CN"}},
        {"en-GB", {}, {}},
        {"ja", {"en-US", "zh-CN"}, {}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(LocalAssets::orderedCodes(row.requested, row.candidates), row.expected)
            << row.requested;
}

class AvailabilityTest : public ::testing::Test {
protected:
    // The catalog is shared by the whole process, so each test points it at its own server and
    // starts from a catalog without packs.
    void SetUp() override {
        PackCatalog::shared().setUrl(server_.url("catalog.json"));
        offer({});
    }
    // Runs before the fixture's members are destroyed, so the shared catalog drops the address
    // while the server behind it still exists.
    void TearDown() override { PackCatalog::shared().setUrl(std::nullopt); }

    void offer(const QJsonArray& packs) {
        server_.answer("catalog.json", QJsonDocument(QJsonObject{{"format", "ParvanePackCatalog"},
                                                                 {"version", 1},
                                                                 {"packs", packs}})
                                           .toJson());
        // The address stays the same. It is set again after the document changes so that the
        // shared catalog takes up the new one.
        PackCatalog::shared().setUrl(server_.url("catalog.json"));
    }
    static QJsonObject translationPack(const QString& id, const QString& source,
                                       const QString& target) {
        // The digest is filler of the right length. The tests here read the entry but download no
        // archive.
        return {{"kind", "translation"},
                {"id", id},
                {"url", id + ".tar"},
                {"sha256", QString(64, 'a')},
                {"pairs", QJsonArray{QJsonObject{{"source", source}, {"target", target}}}}};
    }
    static QJsonObject speechPack(const QString& locale) {
        return {{"kind", "speech"},
                {"id", locale},
                {"locale", locale},
                {"url", locale + ".tar"},
                {"sha256", QString(64, 'b')}};
    }

    support::PackServer server_;
    support::InstalledFakeSpeech speech_;
    support::InstalledFakeTranslation translation_;
};

TEST_F(AvailabilityTest, SpeechInstalledNeedsTheSameMaximalIdentifier) {
    speech_->installed = {"en-US"};
    EXPECT_TRUE(QCoro::waitFor(LocalAssets::speechInstalled("en-US")));
    // en-Latn-US and en-US have the same maximal identifier. The next line shows that this is
    // stricter than the language key: en-GB shares the key of en-US but differs in region, so its
    // speech is not installed.
    EXPECT_TRUE(QCoro::waitFor(LocalAssets::speechInstalled("en-Latn-US")));
    EXPECT_FALSE(QCoro::waitFor(LocalAssets::speechInstalled("en-GB")));
    EXPECT_FALSE(QCoro::waitFor(LocalAssets::speechInstalled("zh-CN")));
}

TEST_F(AvailabilityTest, SupportedSpeechLocalesAddTheCatalogsOnes) {
    speech_->installed = {"en-US"};
    offer({speechPack("fr-FR"), speechPack("en-US")});
    // en-US is both installed and offered by the catalog, yet it is listed once.
    EXPECT_EQ(QCoro::waitFor(LocalAssets::supportedSpeechLocales()),
              QStringList({"en-US", "fr-FR"}));
    // A catalog that cannot be read adds nothing and fails nobody.
    server_.answer("catalog.json", {500, "broken"});
    PackCatalog::shared().setUrl(server_.url("catalog.json"));
    EXPECT_EQ(QCoro::waitFor(LocalAssets::supportedSpeechLocales()), QStringList({"en-US"}));
}

TEST_F(AvailabilityTest, TextModelRanksInstalledBeforeSupported) {
    // Pairs have a direction. The backend serves en to es, so the way back from es to en can come
    // from the catalog alone.
    translation_->pairs = {{"en", "es"}};
    offer({translationPack("eng-glg", "en", "gl"), translationPack("spa-eng", "es", "en")});

    struct Row {
        const char* source;
        const char* target;
        LocalAssets::TextModel expected;
    };
    // A pair that is served comes back under maximal codes, and these belong to the serving pair:
    // en-GB is answered by the pair en and becomes en-Latn-US, losing the British region.
    const Row rows[] = {
        {"en-GB",
         "es-ES",
         {"en-Latn-US", "es-Latn-ES", LocalAssets::TextModelStatus::installed, false}},
        {"en", "gl", {"en-Latn-US", "gl-Latn-ES", LocalAssets::TextModelStatus::supported, false}},
        {"es",
         "en-GB",
         {"es-Latn-ES", "en-Latn-US", LocalAssets::TextModelStatus::supported, false}},
        // Nothing serves it: the codes come back exactly as given.
        {"en-GB",
         "zh-Hans-CN",
         {"en-GB", "zh-Hans-CN", LocalAssets::TextModelStatus::unsupported, false}},
        {"ja", "en", {"ja", "en", LocalAssets::TextModelStatus::unsupported, false}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(QCoro::waitFor(LocalAssets::textModel(row.source, row.target)), row.expected)
            << row.source << " → " << row.target;

    // Once the pair is installed the installed answer wins over the catalog's.
    translation_->pairs.append(QPair<QString, QString>("en", "gl"));
    EXPECT_EQ(QCoro::waitFor(LocalAssets::textModel("en", "gl")).status,
              LocalAssets::TextModelStatus::installed);
    const auto model = QCoro::waitFor(LocalAssets::textModel("en", "gl"));
    auto session = model.session();
    EXPECT_TRUE(QCoro::waitFor(session->isReady()));
    // The fake puts the target code in front of the text, which shows that the session was opened
    // with the maximal code and not with the gl that was asked for.
    EXPECT_EQ(QCoro::waitFor(session->translate("hello")).text, "[gl-Latn-ES] hello");
}

TEST_F(AvailabilityTest, LoadingTheCatalogueOfLanguages) {
    // en-US is there twice to show that it is offered once. fr-FR stays because fr is the source
    // of a pair, and de-DE matches neither side of any pair.
    speech_->installed = {"en-US", "fr-FR", "en-US", "de-DE"};
    // English twice, as Apertium's eng-spa and spa-eng_US name it.
    translation_->pairs = {{"en", "es"}, {"fr", "es"}, {"qaa", "en"}, {"es", "en-US"}};
    LocalLanguageStore store;
    int targetSignals = 0;
    QObject::connect(&store, &LocalLanguageStore::targetsChanged, [&] { ++targetSignals; });
    // Without a load the store knows no codes, not even for an installed locale.
    EXPECT_FALSE(store.speechCode("en"));
    QCoro::waitFor(store.load());

    QStringList options;
    for (const auto& option : store.options())
        options.append(option.code);
    // Listed once; German is dropped because no translation language is German.
    EXPECT_EQ(options.size(), 2);
    EXPECT_TRUE(options.contains("en-US"));
    EXPECT_TRUE(options.contains("fr-FR"));

    // Targets are gathered from both sides of the pairs: fr and qaa appear as sources alone and
    // are still expected here. English arrives as en and as en-US and must be merged into one
    // entry.
    QStringList targets;
    bool codeAsLabel = false;
    for (const auto& option : store.targets()) {
        targets.append(option.code);
        if (option.code.startsWith("qaa"))
            codeAsLabel = option.label == option.code;
    }
    EXPECT_EQ(targets.count("en-Latn-US"), 1) << "one entry per language";
    EXPECT_TRUE(targets.contains("es-Latn-ES"));
    EXPECT_TRUE(targets.contains("fr-Latn-FR"));
    EXPECT_TRUE(codeAsLabel); // no name for a private-use language: the code is shown
    EXPECT_EQ(targetSignals, 1);

    // Codes are looked up by language and script, so en-GB finds the en-US model and es-MX below
    // finds es-Latn-ES. Chinese has no model and no pair here, so both lookups give nothing.
    EXPECT_EQ(store.speechCode("en-GB"), "en-US");
    EXPECT_EQ(store.speechCode("fr"), "fr-FR");
    EXPECT_FALSE(store.speechCode("zh-Hans-CN"));
    EXPECT_EQ(store.translationCode("es-MX"), "es-Latn-ES");
    EXPECT_FALSE(store.translationCode("zh-Hans-CN"));

    // The same answers again change nothing and notify nobody.
    QCoro::waitFor(store.load());
    EXPECT_EQ(targetSignals, 1);
}

} // namespace
} // namespace parvane
