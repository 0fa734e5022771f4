// The settings page's rules without widgets: which control is disabled over the session
// state and the engine, which preferences the translation-model view edits, how a stored
// value of the wrong type or out of range is shown (and left stored), and the model's writes.
#include "support/TemporaryHome.h"
#include "workspace/SettingsModel.h"

#include <QSignalSpy>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace parvane;
using parvane::support::TemporaryHome;

namespace {

// Checks the settings rules at two levels: the SettingsRules functions called with plain values,
// and a SettingsModel laid over a preference store. Most tests walk a table that sets inputs
// beside expected results, and named rows are put in the trace so that a failure tells which one
// broke. The store tests write raw values under a key's text and read them through the rules, or
// write through the model and inspect what was stored. Signal spies count the notices, since
// setting the same session or pane twice must notify once.
struct DisablingCase {
    const char* name;
    SessionFlags session;
    // Raw engine text, matched exactly: with the same flags, "local" expects the packs disabled
    // while "Local" expects them enabled.
    const char* engine;
    // Expected states, 1 for enabled, in the order the test asks for them. A pending on-device
    // start gives 1, 0, 0, 0, 1, 1; once busy is set as well, feedback and updates also fall to 0.
    bool storage, language, engineControl, packs, feedback, updates;
};

// pending, localPending, busy, paused.
const DisablingCase disablingCases[] = {
    {"idle professional", {false, false, false, false}, "professional", 1, 1, 1, 1, 1, 1},
    {"idle local", {false, false, false, false}, "local", 1, 1, 1, 1, 1, 1},
    {"professional start pending", {true, false, false, false}, "professional", 0, 0, 0, 1, 0, 0},
    {"professional session runs", {true, false, true, false}, "professional", 0, 0, 0, 1, 0, 0},
    {"professional paused", {true, false, false, true}, "professional", 0, 0, 0, 1, 0, 0},
    {"on-device start pending", {false, true, false, false}, "local", 1, 0, 0, 0, 1, 1},
    {"on-device session runs", {false, true, true, false}, "local", 1, 0, 0, 0, 0, 0},
    {"on-device busy after its start", {false, false, true, false}, "local", 1, 0, 0, 0, 0, 0},
    {"paused and not busy, local", {false, false, false, true}, "local", 1, 1, 0, 0, 1, 1},
    {"paused and not busy, professional",
     {false, false, false, true},
     "professional",
     1,
     1,
     0,
     1,
     1,
     1},
    {"busy with another engine text", {false, false, true, true}, "cloud", 1, 0, 0, 1, 0, 0},
    {"everything at once, local", {true, true, true, true}, "local", 0, 0, 0, 0, 0, 0},
    {"engine text differs in case", {false, true, true, false}, "Local", 1, 0, 0, 1, 0, 0},
};

// Members are built in declaration order, so the temporary home is in place before the suite is
// opened and outlasts the store. The framework makes a new fixture for each test.
class SettingsRulesTest : public ::testing::Test {
protected:
    TemporaryHome home;
    Defaults store = *Defaults::suite(QStringLiteral("Parvane.account.settings-test"));
};

} // namespace

TEST(SettingsDisabling, EachControlFollowsItsOwnCombination) {
    for (const DisablingCase& row : disablingCases) {
        SCOPED_TRACE(row.name);
        const QString engine = QString::fromUtf8(row.engine);
        EXPECT_EQ(SettingsRules::storageToggleEnabled(row.session), row.storage);
        EXPECT_EQ(SettingsRules::interfaceLanguageEnabled(row.session), row.language);
        EXPECT_EQ(SettingsRules::engineControlEnabled(row.session), row.engineControl);
        // The one rule here that depends on the engine as well as the flags; the other five must
        // give the same answer for every engine.
        EXPECT_EQ(SettingsRules::translationPacksEnabled(row.session, engine), row.packs);
        EXPECT_EQ(SettingsRules::feedbackEnabled(row.session), row.feedback);
        EXPECT_EQ(SettingsRules::updatesEnabled(row.session), row.updates);
    }
}

TEST_F(SettingsRulesTest, TheModelAppliesTheRulesToTheStoredEngineAndTellsOfNewFlags) {
    SettingsModel model(store);
    // The spy has to be attached before the first setSession, or the notice it is meant to count
    // would be missed.
    QSignalSpy changed(&model, &SettingsModel::sessionChanged);
    model.setSession({false, true, true, false});
    EXPECT_EQ(changed.count(), 1);
    model.setSession({false, true, true, false});
    EXPECT_EQ(changed.count(), 1); // the same flags again tell nothing

    // Without a stored engine the engine is "professional": the packs stay enabled.
    EXPECT_TRUE(model.translationPacksEnabled());
    // The flags stay as they were, so only the stored engine can turn the packs off here. The
    // answers now match the table row of a running on-device session: storage 1, language 0,
    // engine control 0, packs 0.
    model.setEngine(QStringLiteral("local"));
    EXPECT_FALSE(model.translationPacksEnabled());
    EXPECT_TRUE(model.storageToggleEnabled());
    EXPECT_FALSE(model.interfaceLanguageEnabled());
    EXPECT_FALSE(model.engineControlEnabled());
}

TEST_F(SettingsRulesTest, TheTranslationViewEditsTheLivePairOnlyForTheLocalEngine) {
    SettingsModel model(store);
    // The two pairs hold different sources, so the code shown below reveals which pair the view
    // really read.
    Preferences::write(store, Preferences::sourceLanguage, QStringLiteral("fr"));
    Preferences::write(store, Preferences::localSourceCode, QStringLiteral("es-ES"));

    struct Row {
        const char* engine;
        const char* sourceKey;
        const char* targetKey;
        const char* shownSource;
    };
    const Row rows[] = {
        {"local", "sourceLanguage", "targetLanguage", "fr"},
        {"professional", "localSourceCode", "localTargetCode", "es-ES"},
        {"LOCAL", "localSourceCode", "localTargetCode", "es-ES"},
        {"", "localSourceCode", "localTargetCode", "es-ES"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.engine);
        model.setEngine(QString::fromUtf8(row.engine));
        // The preference itself is compared by its key, not only its value, because edits go to
        // the key the view returns.
        EXPECT_EQ(model.translationSource().name(), QString::fromUtf8(row.sourceKey));
        EXPECT_EQ(model.translationTarget().name(), QString::fromUtf8(row.targetKey));
        EXPECT_EQ(model.translationSourceCode(), QString::fromUtf8(row.shownSource));
    }

    model.setEngine(QStringLiteral("professional"));
    model.setTranslationTargetCode(QStringLiteral("zh-Hant-TW"));
    EXPECT_EQ(store.string(QStringLiteral("localTargetCode")), QStringLiteral("zh-Hant-TW"));
    // Nothing earlier in this test writes targetLanguage, so finding it here would mean that the
    // edit had leaked into the other pair.
    EXPECT_FALSE(store.contains(QStringLiteral("targetLanguage")));
}

TEST_F(SettingsRulesTest, NumbersOfTheWrongTypeShowTheFallbackAndStayStored) {
    struct Row {
        const char* name;
        QVariant stored;
        double read;
    };
    const Row rows[] = {
        {"absent", QVariant(), 0.9},
        {"real", QVariant(0.4), 0.4},
        {"integer", QVariant::fromValue<qint64>(1), 1.0},
        {"numeric text", QVariant(QStringLiteral("0.5")), 0.9},
        {"boolean", QVariant(true), 0.9},
        {"data", QVariant(QByteArray("x")), 0.9},
        {"out of range", QVariant(1.5), 1.5},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The rows reuse one key, each write replacing the last. The invalid QVariant of the first
        // row stands for a preference that is not set.
        store.set(QStringLiteral("sidebarOpacity"), row.stored);
        // Reading judges the type and not the range: 1.5 comes back as 1.5, while the text "0.5"
        // is not converted and gives the fallback 0.9. Bringing a value into range is left to
        // SettingsRules::shown.
        EXPECT_DOUBLE_EQ(SettingsRules::number(store, Preferences::sidebarOpacity), row.read);
        // Reading must not repair the store, so a value of the wrong type is still there unchanged
        // afterwards.
        EXPECT_EQ(store.object(QStringLiteral("sidebarOpacity")), row.stored);
    }
}

// Finite values are clamped, so a caption size of 12 shows as 20 and 80 as 52. NaN and infinity
// have no nearer end to sit at: both give 14 for the font size, so infinity must not be treated as
// a large number.
TEST(SettingsSliders, AValueOutsideTheRangeSitsAtTheNearerEnd) {
    struct Row {
        double value;
        SliderRange range;
        double shown;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const Row rows[] = {
        {0.5, SettingsRules::sidebarOpacity, 0.5}, {1.5, SettingsRules::sidebarOpacity, 1.0},
        {-2, SettingsRules::sidebarOpacity, 0.0},  {0.1, SettingsRules::desktopOpacity, 0.35},
        {12, SettingsRules::captionSize, 20},      {80, SettingsRules::captionSize, 52},
        {1200, SettingsRules::desktopWidth, 1000}, {50, SettingsRules::desktopHeight, 110},
        {nan, SettingsRules::desktopFontSize, 14}, {inf, SettingsRules::desktopFontSize, 14},
    };
    for (const Row& row : rows)
        EXPECT_DOUBLE_EQ(SettingsRules::shown(row.value, row.range), row.shown) << row.value;
}

TEST_F(SettingsRulesTest, FlagsTextsAndCountsOfTheWrongTypeShowTheFallback) {
    store.set(QStringLiteral("highlightKeywords"), QStringLiteral("no"));
    EXPECT_TRUE(SettingsRules::flag(store, Preferences::highlightKeywords));
    // The fallback of this flag is true, so an integer 0 read as false proves that integers are
    // converted and not rejected. Any nonzero integer, such as 7, counts as true.
    store.set(QStringLiteral("highlightKeywords"), QVariant::fromValue<qint64>(0));
    EXPECT_FALSE(SettingsRules::flag(store, Preferences::highlightKeywords));
    store.set(QStringLiteral("highlightKeywords"), QVariant::fromValue<qint64>(7));
    EXPECT_TRUE(SettingsRules::flag(store, Preferences::highlightKeywords));
    store.set(QStringLiteral("keepHistory"), false);
    EXPECT_FALSE(SettingsRules::flag(store, Preferences::keepHistory));

    // A number is not turned into the text "12"; the preference's own fallback is shown.
    store.set(QStringLiteral("keywordText"), QVariant::fromValue<qint64>(12));
    EXPECT_EQ(SettingsRules::text(store, Preferences::keywordText), QString());
    store.set(QStringLiteral("translationEngine"), 3.0);
    EXPECT_EQ(SettingsRules::text(store, Preferences::translationEngine),
              QStringLiteral("professional"));

    struct Row {
        const char* name;
        QVariant stored;
        // Empty when the stored count is a whole number that no option offers, such as 4. A
        // fraction or a text is a wrong type instead and selects the fallback, 3.
        std::optional<qint64> option;
    };
    const Row rows[] = {
        {"absent", QVariant(), 3},
        {"two", QVariant::fromValue<qint64>(2), 2},
        {"three as a real", QVariant(3.0), 3},
        {"four", QVariant::fromValue<qint64>(4), std::nullopt},
        {"a fraction", QVariant(2.5), 3},
        {"text", QVariant(QStringLiteral("2")), 3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        store.set(QStringLiteral("desktopCaptionCount"), row.stored);
        EXPECT_EQ(SettingsRules::captionCountOption(store), row.option);
    }
}

TEST_F(SettingsRulesTest, WritesKeepTheirTypesAndReachEveryStoreObjectOfTheSuite) {
    SettingsModel model(store);
    QSignalSpy changed(&model, &SettingsModel::preferenceChanged);
    model.setNumber(Preferences::captionSize, 31);
    model.setFlag(Preferences::autoFollow, false);
    model.setText(Preferences::keywordText, QStringLiteral("a，b"));
    model.setChoice(Preferences::accentChoice, AccentChoice::rose);
    model.setCaptionCount(2);

    // A second store object on the same suite must see the writes, which shows that they went to
    // the shared suite and not just into the model's own copy.
    Defaults other = *Defaults::suite(store.suiteName());
    // The setter was given the integer 31, yet the stored type must be a real; likewise the
    // caption count must stay a 64-bit integer.
    EXPECT_EQ(other.object(QStringLiteral("captionSize")).typeId(), QMetaType::Double);
    EXPECT_EQ(other.real(QStringLiteral("captionSize")), 31);
    EXPECT_EQ(other.object(QStringLiteral("autoFollow")), QVariant(false));
    EXPECT_EQ(other.string(QStringLiteral("keywordText")), QStringLiteral("a，b"));
    // A choice is stored as its raw text, not as an enumerator's number, so reordering the
    // enumeration cannot change what a stored value means.
    EXPECT_EQ(other.string(QStringLiteral("parvaneAccentChoice")), QStringLiteral("玫瑰"));
    EXPECT_EQ(other.object(QStringLiteral("desktopCaptionCount")).typeId(), QMetaType::LongLong);
    EXPECT_EQ(model.captionCount(), 2);
    EXPECT_EQ(model.choice(Preferences::accentChoice), AccentChoice::rose);
    // Five setters were called, each with one write, so one notice per write makes five.
    EXPECT_EQ(changed.count(), 5);
}

TEST_F(SettingsRulesTest, ThePaneStartsOnAppearanceAndTheColumnWidthFollowsTheLanguage) {
    SettingsModel model(store);
    EXPECT_EQ(model.pane(), PreferencePage::appearance);
    QSignalSpy changed(&model, &SettingsModel::paneChanged);
    model.setPane(PreferencePage::engine);
    // The pane is already engine, so this second call must not notify.
    model.setPane(PreferencePage::engine);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(SettingsRules::paneColumnWidth(InterfaceLanguage::english), 142);
    EXPECT_EQ(SettingsRules::paneColumnWidth(InterfaceLanguage::simplified), 116);
    EXPECT_EQ(SettingsRules::paneColumnWidth(InterfaceLanguage::traditional), 116);
}
