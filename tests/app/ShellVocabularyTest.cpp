// The main window's vocabulary: pages, settings panes and accent colours, and the stored
// preferences as a fresh or an edited account store gives them.
#include "app/MainWindowPreferences.h"
#include "app/Page.h"
#include "support/TemporaryHome.h"
#include "workspace/AccountWorkspace.h"

#include <gtest/gtest.h>

using namespace parvane;

namespace {

// The table is matched to allPages by index, so it fixes the sidebar order as well as each page's
// strings. A page that is added or moved needs its row added or moved here too.
TEST(ShellVocabulary, PagesInSidebarOrderWithTitleKeysAndSymbols) {
    const struct {
        Page page;
        const char* raw;
        const char* icon;
    } rows[] = {
        {Page::live, "实时翻译", "waveform"},
        {Page::history, "历史日历", "calendar"},
        {Page::summaries, "摘要", "list.bullet.rectangle"},
        {Page::timetable, "课程表", "tablecells"},
        {Page::words, "查单词", "character.book.closed"},
        {Page::settings, "设置", "gearshape"},
    };
    // This must stop the test when it fails, because the loop below indexes rows by a position in
    // allPages and would read past the table if allPages were longer.
    ASSERT_EQ(std::size(rows), allPages.size());
    for (std::size_t i = 0; i < allPages.size(); ++i) {
        SCOPED_TRACE(rows[i].raw);
        EXPECT_EQ(allPages[i], rows[i].page);
        EXPECT_EQ(rawValue(rows[i].page), QString::fromUtf8(rows[i].raw));
        EXPECT_EQ(icon(rows[i].page), QString::fromUtf8(rows[i].icon));
        // The raw text has to lead back to the same page, so rawValue and pageFromRaw stay inverse
        // for each row.
        EXPECT_EQ(pageFromRaw(QString::fromUtf8(rows[i].raw)), rows[i].page);
    }
    // The match is exact: one trailing space is enough to make the text unknown, and the
    // enumerator's own name is not a raw value. Both give no page rather than a nearest guess.
    EXPECT_FALSE(pageFromRaw(QStringLiteral("实时翻译 ")));
    EXPECT_FALSE(pageFromRaw(QStringLiteral("live")));
}

// Three parallel lists are read by one index: the panes, their raw texts and their icons. A new
// pane needs a line at the same position in both arrays, or every later pane is compared with its
// neighbour's strings.
TEST(ShellVocabulary, PreferencePanesInOrder) {
    const char* raws[] = {"外观设置", "字幕设置", "关键词设置", "朗读设置", "AI 摘要", "历史保存",
                          "语言设置", "同传引擎", "账号设置",   "用户反馈", "软件更新"};
    const char* icons[] = {"paintpalette",
                           "captions.bubble",
                           "highlighter",
                           "speaker.wave.2",
                           "list.bullet.rectangle",
                           "folder",
                           "globe",
                           "switch.2",
                           "person.crop.circle",
                           "bubble.left.and.bubble.right",
                           "arrow.down.circle"};
    ASSERT_EQ(std::size(raws), allPreferencePages.size());
    for (std::size_t i = 0; i < allPreferencePages.size(); ++i) {
        EXPECT_EQ(rawValue(allPreferencePages[i]), QString::fromUtf8(raws[i]));
        EXPECT_EQ(icon(allPreferencePages[i]), QString::fromUtf8(icons[i]));
        EXPECT_EQ(preferencePageFromRaw(QString::fromUtf8(raws[i])), allPreferencePages[i]);
    }
}

// Each row holds the colour twice, as red, green and blue from 0 to 1, first for the light and
// then for the dark appearance.
TEST(ShellVocabulary, AccentColoursForLightAndDark) {
    const struct {
        AccentChoice choice;
        const char* raw;
        double light[3];
        double dark[3];
    } rows[] = {
        {AccentChoice::mono, "黑白灰", {0.14, 0.14, 0.14}, {0.82, 0.82, 0.82}},
        {AccentChoice::green, "松绿", {0.10, 0.44, 0.34}, {0.38, 0.75, 0.61}},
        {AccentChoice::blue, "靛蓝", {0.20, 0.37, 0.72}, {0.53, 0.71, 1.00}},
        {AccentChoice::violet, "葡萄紫", {0.45, 0.27, 0.67}, {0.73, 0.59, 0.96}},
        {AccentChoice::amber, "琥珀", {0.57, 0.33, 0.12}, {0.96, 0.70, 0.40}},
        {AccentChoice::rose, "玫瑰", {0.64, 0.24, 0.38}, {0.96, 0.58, 0.67}},
    };
    ASSERT_EQ(std::size(rows), allAccentChoices.size());
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].raw);
        EXPECT_EQ(allAccentChoices[i], rows[i].choice);
        EXPECT_EQ(accentChoiceFromRaw(QString::fromUtf8(rows[i].raw)), rows[i].choice);
        for (bool dark : {false, true}) {
            const QColor c = color(rows[i].choice, dark);
            const double* rgb = dark ? rows[i].dark : rows[i].light;
            // QColor keeps channels as 16-bit integers, so 0.14 comes back slightly off. The
            // tolerance of 0.001 absorbs that and still tells apart table values, which are
            // written in steps of 0.01.
            EXPECT_NEAR(c.redF(), rgb[0], 1e-3);
            EXPECT_NEAR(c.greenF(), rgb[1], 1e-3);
            EXPECT_NEAR(c.blueF(), rgb[2], 1e-3);
            EXPECT_EQ(c.alphaF(), 1.0);
        }
    }
}

class WindowPreferencesTest : public ::testing::Test {
protected:
    // As a member it is built before SetUp and destroyed after TearDown, so the account is
    // configured and deactivated while the home exists.
    support::TemporaryHome home;
    // configure, unlike a bare activate, also applies the account's one-time defaults, which the
    // panel and caption values expected below depend on.
    void SetUp() override { AccountWorkspace::configure(QStringLiteral("A1B2C3")); }
    void TearDown() override { AccountWorkspace::activate(std::nullopt); }
};

TEST_F(WindowPreferencesTest, FreshAccountReadsTheDefaults) {
    using namespace MainWindowPreferences;
    EXPECT_FALSE(sidebarCollapsed());
    EXPECT_EQ(transcriptLayout(), TranscriptLayout::bubbles);
    EXPECT_EQ(transcriptLanguage(), TranscriptLanguage::translated);
    EXPECT_EQ(accentChoice(), AccentChoice::mono);
    EXPECT_EQ(translationEngine(), QStringLiteral("professional"));
    EXPECT_EQ(sourceCode(), QStringLiteral("en"));
    EXPECT_EQ(targetCode(), QStringLiteral("zh"));
    EXPECT_TRUE(captureMicrophone());
    EXPECT_FALSE(captureSystemAudio()) << "the professional engine takes one source";
    EXPECT_EQ(captureMicrophoneUID(), QString());
    EXPECT_EQ(interfaceLanguage(), InterfaceLanguage::simplified);
    // The local engine keeps its own language pair, with regional codes, apart from the "en" and
    // "zh" that sourceCode and targetCode give while the professional engine is chosen.
    EXPECT_EQ(savedLocalSource(), QStringLiteral("en-GB"));
    EXPECT_EQ(savedLocalTarget(), QStringLiteral("zh-Hans-CN"));
    EXPECT_EQ(theme(), CaptionTheme::automatic);
    EXPECT_DOUBLE_EQ(sidebarOpacity(), 0.9);
    EXPECT_EQ(typeface(), CaptionTypeface::system);
    // The account's one-time defaults have set the panel size and caption values.
    EXPECT_DOUBLE_EQ(desktopWidth(), 680);
    EXPECT_DOUBLE_EQ(desktopHeight(), 125);
    EXPECT_DOUBLE_EQ(desktopFontSize(), 20);
    EXPECT_EQ(desktopCaptionCount(), 3);
    EXPECT_DOUBLE_EQ(desktopOpacity(), 0.35);
    EXPECT_TRUE(desktopGlass());
    EXPECT_EQ(keywordText(), QString());
    EXPECT_TRUE(highlightKeywords());
    EXPECT_TRUE(autoFollow());
    EXPECT_DOUBLE_EQ(captionSize(), 20);
    EXPECT_TRUE(keepHistory());
    EXPECT_TRUE(timetableData().isEmpty());
}

TEST_F(WindowPreferencesTest, ForeignValuesReadAsDefaultsAndAccountsKeepTheirOwn) {
    using namespace MainWindowPreferences;
    // "blue" is the enumerator's name and not the stored text, so it reads as the fallback mono.
    // Only "靛蓝" below selects blue.
    store().setString(Preferences::accentChoice.name(), QStringLiteral("blue"));
    EXPECT_EQ(accentChoice(), AccentChoice::mono);
    store().setString(Preferences::accentChoice.name(), QStringLiteral("靛蓝"));
    EXPECT_EQ(accentChoice(), AccentChoice::blue);
    store().setString(Preferences::interfaceLanguage.name(), QStringLiteral("en"));
    EXPECT_EQ(interfaceLanguage(), InterfaceLanguage::simplified);
    setSidebarCollapsed(true);
    EXPECT_TRUE(sidebarCollapsed());

    // A second account starts from the defaults whatever the first one stored. Going back to the
    // first must bring its values back, so configuring an account again may not reset these two.
    AccountWorkspace::configure(QStringLiteral("D4E5F6"));
    EXPECT_EQ(accentChoice(), AccentChoice::mono);
    EXPECT_FALSE(sidebarCollapsed());
    AccountWorkspace::configure(QStringLiteral("A1B2C3"));
    EXPECT_EQ(accentChoice(), AccentChoice::blue);
    EXPECT_TRUE(sidebarCollapsed());
    // The key follows the engine's name: "local" gives localSourceCode, and "professional" with
    // the target gives professionalTargetCode.
    EXPECT_EQ(Preferences::pairSource(QStringLiteral("local"))->name(),
              QStringLiteral("localSourceCode"));
    EXPECT_EQ(Preferences::pairTarget(QStringLiteral("professional"))->name(),
              QStringLiteral("professionalTargetCode"));
}

} // namespace
