// The settings page in a real main window against the loopback service: the pane column and
// its languages, every control's key, stored value and type, one visible consequence per
// control, the disabling rules as the window passes them in, the slider's throttle on the fake
// clock, the desktop panel following the size sliders, and screenshots of every pane.
#include "pages/settings/SettingsPage.h"

#include "account/AccountSession.h"
#include "app/ContentView.h"
#include "app/MainWindowPreferences.h"
#include "app/Sidebar.h"
#include "app/live/LivePage.h"
#include "display/views/CaptionBubbles.h"
#include "display/views/DesktopCaptionView.h"
#include "language/views/LocalTranslationPacksView.h"
#include "notices/FeedbackNotices.h"
#include "notices/ReleaseNotices.h"
#include "pages/settings/CaptionsPane.h"
#include "pages/settings/SettingsControls.h"
#include "pages/settings/SettingsPaneRow.h"
#include "platform/FolderOpener.h"
#include "support/FakeClock.h"
#include "support/Screenshot.h"
#include "support/ServiceSimFixture.h"
#include "widgets/PreferenceSlider.h"
#include "workspace/AccountWorkspace.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

using namespace parvane;
using parvane::support::awaitTask;

namespace {

class RecordingOpener final : public FolderOpener {
public:
    bool open(const QString& folder) override {
        opened.append(folder);
        return answer;
    }
    QStringList opened;
    bool answer = true;
};

class SettingsPageTest : public support::ServiceSimFixture {
protected:
    SettingsPageTest() { AccountWorkspace::activate(std::nullopt); }
    ~SettingsPageTest() override {
        view.reset();
        QTest::qWait(30);
        FolderOpener::install(nullptr);
        AccountWorkspace::activate(std::nullopt);
    }

    void SetUp() override {
        const QString token = accounts.add(user);
        secrets->items.insert(
            support::FakeSecrets::Key{QStringLiteral("com.parvane.account.session"),
                                      QStringLiteral("current")},
            token.toUtf8());
        awaitTask(account.restore());
        ASSERT_TRUE(account.user());
        store = MainWindowPreferences::store();
    }

    SettingsPage& open() {
        view = std::make_unique<ContentView>(account, nullptr,
                                             ContentNotices{&releaseNotices, &feedbackNotices});
        view->resize(1040, 720);
        view->show();
        view->setPage(Page::settings);
        auto* page = qobject_cast<SettingsPage*>(view->currentPageWidget());
        EXPECT_NE(page, nullptr);
        return *page;
    }

    SettingsPage& page() { return *qobject_cast<SettingsPage*>(view->currentPageWidget()); }

    void choose(PreferencePage pane) {
        const QList<PreferencePage> panes = page().panes();
        const qsizetype index = panes.indexOf(pane);
        ASSERT_GE(index, 0);
        QTest::mouseClick(page().paneRows().at(index), Qt::LeftButton);
        ASSERT_EQ(page().settings().pane(), pane);
    }

    template <typename T> T* control(const QString& name) {
        T* found = page().currentPane()->findChild<T*>(name);
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }

    /// Puts one caption into the window's session, kept as history when the stored
    /// preference says so (as a session start reads it).
    void acceptCaption(const QString& original, const QString& translation) {
        Caption caption;
        caption.id = QUuid::createUuid();
        caption.time = Date::now();
        caption.original = original;
        caption.translation = translation;
        caption.sourceLanguage = QStringLiteral("en");
        caption.targetLanguage = QStringLiteral("zh");
        SessionRequest request;
        request.label = QStringLiteral("英语 → 中文");
        request.keepHistory = MainWindowPreferences::keepHistory();
        view->model().acceptCaption(caption, request);
    }

    QList<CaptionBubbleView*> bubbles() {
        return view->livePage()->findChildren<CaptionBubbleView*>();
    }

    support::FakeClock::Installed clock;
    QJsonObject user = sampleUser(QStringLiteral("Mina"));
    AccountSession account;
    ReleaseNotices releaseNotices;
    FeedbackNotices feedbackNotices;
    std::unique_ptr<ContentView> view;
    Defaults store = Defaults::standard();
};

QString screenshot(QWidget* widget, const QString& name) {
    return support::grabToPng(widget, QStringLiteral("settings-") + name);
}

} // namespace

TEST_F(SettingsPageTest, TheColumnListsThePanesInOrderInEveryLanguage) {
    SettingsPage& settings = open();
    const QList<PreferencePage> panes = settings.panes();
    // The panes built so far, in the order of the column; none out of place.
    qsizetype last = -1;
    for (PreferencePage pane : panes) {
        const auto at = std::find(allPreferencePages.begin(), allPreferencePages.end(), pane);
        EXPECT_GT(at - allPreferencePages.begin(), last);
        last = at - allPreferencePages.begin();
    }
    ASSERT_EQ(panes.first(), PreferencePage::appearance);

    struct Language {
        InterfaceLanguage language;
        const char* appearance;
        const char* engine;
        int width;
    };
    const Language languages[] = {
        {InterfaceLanguage::simplified, "外观设置", "同传引擎", 116},
        {InterfaceLanguage::traditional, "外觀設定", "同步口譯引擎", 116},
        {InterfaceLanguage::english, "Appearance", "Engine", 142},
    };
    for (const Language& row : languages) {
        SCOPED_TRACE(rawValue(row.language).toStdString());
        Preferences::write(store, Preferences::interfaceLanguage, row.language);
        QCoreApplication::processEvents();
        EXPECT_EQ(settings.paneColumn()->width(), row.width);
        EXPECT_EQ(settings.titleLabel()->text(), L("设置"));
        for (int i = 0; i < panes.size(); ++i) {
            EXPECT_EQ(settings.paneRows().at(i)->text(), LL(rawValue(panes.at(i))));
            EXPECT_FALSE(settings.paneRows().at(i)->text().isEmpty());
        }
        EXPECT_EQ(settings.paneRows().first()->text(), LL(QStringLiteral("外观设置")));
        screenshot(view.get(), QStringLiteral("window-") + rawValue(row.language));
    }
}

TEST_F(SettingsPageTest, TheFirstVisitShowsAppearanceAndEveryPaneStartsAtItsTop) {
    SettingsPage& settings = open();
    EXPECT_EQ(settings.settings().pane(), PreferencePage::appearance);
    EXPECT_TRUE(settings.paneRows().first()->selected());
    EXPECT_TRUE(settings.paneRows().first()->isChecked());
    for (int i = 1; i < settings.paneRows().size(); ++i)
        EXPECT_FALSE(settings.paneRows().at(i)->selected());

    view->resize(780, 560); // the smallest window: the captions pane scrolls
    choose(PreferencePage::captions);
    QScrollBar* bar = settings.detail()->verticalScrollBar();
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->maximum() > 0; }, 2000));
    bar->setValue(bar->maximum());
    choose(PreferencePage::keywords);
    choose(PreferencePage::captions);
    QCoreApplication::processEvents();
    EXPECT_EQ(settings.detail()->verticalScrollBar()->value(), 0);

    // Another page and back keeps the pane.
    view->setPage(Page::live);
    view->setPage(Page::settings);
    EXPECT_EQ(page().settings().pane(), PreferencePage::captions);
}

TEST_F(SettingsPageTest, EveryControlWritesItsKeyWithItsType) {
    open();
    enum class Kind { segment, picker, toggle, slider, text };
    struct Row {
        PreferencePage pane;
        const char* control;
        Kind kind;
        int argument; // segment or item index, slider position; unused for toggles and text
        const char* key;
        QVariant stored;
    };
    const Row rows[] = {
        {PreferencePage::appearance, "captionTheme", Kind::segment, 2, "captionTheme",
         QStringLiteral("深色")},
        {PreferencePage::appearance, "parvaneAccentChoice", Kind::picker, 5, "parvaneAccentChoice",
         QStringLiteral("玫瑰")},
        {PreferencePage::appearance, "sidebarOpacity", Kind::slider, 42, "sidebarOpacity", 0.42},
        {PreferencePage::captions, "captionTypeface", Kind::picker, 2, "captionTypeface",
         QStringLiteral("宋体")},
        {PreferencePage::captions, "captionSize", Kind::slider, 10, "captionSize", 30.0},
        {PreferencePage::captions, "autoFollow", Kind::toggle, 0, "autoFollow", false},
        {PreferencePage::captions, "desktopCompactWidth", Kind::slider, 200, "desktopCompactWidth",
         500.0},
        {PreferencePage::captions, "desktopCompactHeight", Kind::slider, 90, "desktopCompactHeight",
         200.0},
        {PreferencePage::captions, "desktopCaptionCount", Kind::segment, 0, "desktopCaptionCount",
         QVariant::fromValue<qint64>(2)},
        {PreferencePage::captions, "desktopFontSize", Kind::slider, 4, "desktopFontSize", 18.0},
        {PreferencePage::captions, "desktopBackgroundOpacity", Kind::slider, 65,
         "desktopBackgroundOpacity", 1.0},
        {PreferencePage::captions, "desktopGlass", Kind::toggle, 0, "desktopGlass", false},
        {PreferencePage::keywords, "keywordText", Kind::text, 0, "keywordText",
         QStringLiteral("photosynthesis")},
        {PreferencePage::keywords, "highlightKeywords", Kind::toggle, 0, "highlightKeywords",
         false},
        {PreferencePage::storage, "keepHistory", Kind::toggle, 0, "keepHistory", false},
        {PreferencePage::language, "parvaneInterfaceLanguage", Kind::picker, 2,
         "parvaneInterfaceLanguage", QStringLiteral("en-GB")},
        {PreferencePage::engine, "translationEngine", Kind::segment, 1, "translationEngine",
         QStringLiteral("local")},
    };
    for (const Row& row : rows) {
        const QString name = QString::fromUtf8(row.control);
        SCOPED_TRACE(name.toStdString());
        choose(row.pane);
        switch (row.kind) {
        case Kind::segment:
            QTest::mouseClick(control<SegmentedControl>(name)->segments().at(row.argument),
                              Qt::LeftButton);
            break;
        case Kind::picker: {
            QComboBox* box = control<QComboBox>(name);
            box->setCurrentIndex(row.argument);
            emit box->activated(row.argument);
            break;
        }
        case Kind::toggle:
            control<QCheckBox>(name)->click();
            break;
        case Kind::slider:
            control<PreferenceSlider>(name)->slider()->setValue(row.argument);
            break;
        case Kind::text:
            control<QPlainTextEdit>(name)->setFocus();
            QTest::keyClicks(control<QPlainTextEdit>(name), row.stored.toString());
            break;
        }
        const QVariant stored = store.object(QString::fromUtf8(row.key));
        EXPECT_EQ(stored.typeId(), row.stored.typeId());
        if (row.stored.typeId() == QMetaType::Double)
            EXPECT_NEAR(stored.toDouble(), row.stored.toDouble(), 1e-9);
        else
            EXPECT_EQ(stored, row.stored);
    }
    // The speech toggles belong to the window's caption model, never to the store.
    choose(PreferencePage::speech);
    control<QCheckBox>(QStringLiteral("speakEnglish"))->click();
    EXPECT_TRUE(view->model().speakEnglish());
    control<QCheckBox>(QStringLiteral("speakChinese"))->click();
    EXPECT_TRUE(view->model().speakChinese());
    control<QCheckBox>(QStringLiteral("speakEnglish"))->click();
    EXPECT_FALSE(view->model().speakEnglish());
    EXPECT_FALSE(store.contains(QStringLiteral("speakEnglish")));
}

TEST_F(SettingsPageTest, EachChangeShowsInTheWindowAtOnce) {
    open();
    // The accent: the sidebar, the selection fill and the card headers take it.
    choose(PreferencePage::appearance);
    QComboBox* accent = control<QComboBox>(QStringLiteral("parvaneAccentChoice"));
    accent->setCurrentIndex(2);
    emit accent->activated(2);
    const QColor blue = color(AccentChoice::blue, view->darkScheme());
    EXPECT_EQ(view->accent(), blue);
    EXPECT_EQ(view->sidebar()->palette().color(QPalette::Highlight), blue);
    EXPECT_EQ(page().paneRows().first()->palette().color(QPalette::Highlight), blue);
    QLabel* header = page().currentPane()->findChild<QLabel*>(QStringLiteral("settingsCardTitle"));
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->palette().color(QPalette::WindowText), blue);

    // The caption size and a highlighted keyword, in the live transcript.
    acceptCaption(QStringLiteral("Photosynthesis makes sugar."),
                  QStringLiteral("光合作用产生糖。"));
    choose(PreferencePage::captions);
    control<PreferenceSlider>(QStringLiteral("captionSize"))->slider()->setValue(12);
    choose(PreferencePage::keywords);
    QTest::keyClicks(control<QPlainTextEdit>(QStringLiteral("keywordText")),
                     QStringLiteral("photosynthesis"));
    view->setPage(Page::live);
    QCoreApplication::processEvents();
    ASSERT_FALSE(bubbles().isEmpty());
    EXPECT_EQ(bubbles().first()->value().size, 32);
    EXPECT_EQ(bubbles().first()->value().keywords, QStringList{QStringLiteral("photosynthesis")});
    view->setPage(Page::settings);
    control<QCheckBox>(QStringLiteral("highlightKeywords"))->click();
    view->setPage(Page::live);
    QCoreApplication::processEvents();
    EXPECT_TRUE(bubbles().first()->value().keywords.isEmpty());

    // History keeping off: the next caption leaves no lesson file.
    const QDir records(AccountWorkspace::root() + QStringLiteral("/字幕记录"));
    const auto lessonFiles = [&] {
        return records.entryList({QStringLiteral("*.json")}, QDir::Files).size();
    };
    const qsizetype before = lessonFiles();
    EXPECT_GT(before, 0); // the first caption was kept
    view->setPage(Page::settings);
    choose(PreferencePage::storage);
    control<QCheckBox>(QStringLiteral("keepHistory"))->click();
    acceptCaption(QStringLiteral("Next sentence."), QStringLiteral("下一句。"));
    EXPECT_EQ(lessonFiles(), before);
    EXPECT_EQ(view->model().captions().size(), 2);
}

TEST_F(SettingsPageTest, TheDesktopPanelFollowsItsSizeAndBackgroundLive) {
    view = nullptr;
    open();
    DesktopCaptionPanel& panel = view->desktopPanel();
    panel.screenArea = [] { return std::optional<QRect>(QRect(0, 0, 1400, 900)); };
    choose(PreferencePage::captions);
    // Never opened in this window: only the stored values change.
    control<PreferenceSlider>(QStringLiteral("desktopCompactWidth"))->slider()->setValue(100);
    EXPECT_EQ(panel.window(), nullptr);
    EXPECT_DOUBLE_EQ(MainWindowPreferences::desktopWidth(), 400);

    panel.show(&view->model(), [] {});
    ASSERT_NE(panel.window(), nullptr);
    EXPECT_EQ(panel.window()->width(), 400); // it opens at the stored size
    const QRect opened = panel.window()->geometry();

    PreferenceSlider* width = control<PreferenceSlider>(QStringLiteral("desktopCompactWidth"));
    width->slider()->setSliderDown(true);
    width->slider()->setValue(300); // 600 points, committed after the throttle
    EXPECT_EQ(panel.window()->width(), 400);
    clock->advanceSeconds(0.08);
    EXPECT_EQ(panel.window()->width(), 600);
    width->slider()->setValue(700); // 1000 points: as wide as the screen allows
    width->slider()->setSliderDown(false);
    EXPECT_EQ(panel.window()->width(), 1000);
    EXPECT_EQ(panel.window()->geometry().left(), std::min(opened.left(), 1400 - 1000));
    EXPECT_EQ(panel.window()->geometry().bottom(), opened.bottom());

    control<PreferenceSlider>(QStringLiteral("desktopCompactHeight"))->slider()->setValue(170);
    EXPECT_EQ(panel.window()->height(), 280);
    EXPECT_EQ(panel.window()->geometry().bottom(), opened.bottom());

    // The background: fully opaque without glass paints differently from the faint default.
    const QImage faint = panel.view()->grab().toImage();
    control<PreferenceSlider>(QStringLiteral("desktopBackgroundOpacity"))->slider()->setValue(65);
    control<QCheckBox>(QStringLiteral("desktopGlass"))->click();
    const QImage opaque = panel.view()->grab().toImage();
    const QPoint inside(panel.view()->width() / 2, 6);
    EXPECT_NE(faint.pixel(inside), opaque.pixel(inside));
    screenshot(panel.view(), QStringLiteral("desktop-panel"));
    panel.hide();
}

TEST_F(SettingsPageTest, TheSliderWritesAtMostEveryEightyMillisecondsWhileDragged) {
    open();
    choose(PreferencePage::captions);
    PreferenceSlider* size = control<PreferenceSlider>(QStringLiteral("captionSize"));
    size->slider()->setSliderDown(true);
    size->slider()->setValue(5);
    EXPECT_FALSE(store.contains(QStringLiteral("captionSize")) &&
                 store.real(QStringLiteral("captionSize")) == 25);
    clock->advanceSeconds(0.05);
    size->slider()->setValue(6);
    EXPECT_DOUBLE_EQ(MainWindowPreferences::captionSize(), 20);
    clock->advanceSeconds(0.03);
    EXPECT_DOUBLE_EQ(MainWindowPreferences::captionSize(), 26); // the draft of that moment
    size->slider()->setValue(9);
    size->slider()->setSliderDown(false); // the end of the drag writes at once
    EXPECT_DOUBLE_EQ(MainWindowPreferences::captionSize(), 29);
    EXPECT_EQ(size->valueText(), QStringLiteral("29"));
}

TEST_F(SettingsPageTest, StoredValuesOfTheWrongTypeOrOutOfRangeShowTheirRulesAndStayStored) {
    store.set(QStringLiteral("captionSize"), QStringLiteral("large"));
    store.set(QStringLiteral("sidebarOpacity"), 1.7);
    store.set(QStringLiteral("desktopCaptionCount"), QVariant::fromValue<qint64>(5));
    store.set(QStringLiteral("autoFollow"), QStringLiteral("maybe"));
    store.set(QStringLiteral("translationEngine"), QStringLiteral("cloud"));
    open();
    PreferenceSlider* opacity = control<PreferenceSlider>(QStringLiteral("sidebarOpacity"));
    EXPECT_DOUBLE_EQ(opacity->draft(), 1.0);
    EXPECT_EQ(opacity->valueText(), QStringLiteral("100%"));
    choose(PreferencePage::captions);
    EXPECT_DOUBLE_EQ(control<PreferenceSlider>(QStringLiteral("captionSize"))->draft(), 20);
    EXPECT_FALSE(control<SegmentedControl>(QStringLiteral("desktopCaptionCount"))->value());
    EXPECT_TRUE(control<QCheckBox>(QStringLiteral("autoFollow"))->isChecked());
    choose(PreferencePage::engine);
    EXPECT_FALSE(control<SegmentedControl>(QStringLiteral("translationEngine"))->value());
    EXPECT_TRUE(page().currentPane()->findChild<LocalTranslationPacksView*>()->isEnabled());
    choose(PreferencePage::appearance);

    EXPECT_EQ(store.object(QStringLiteral("captionSize")), QVariant(QStringLiteral("large")));
    EXPECT_EQ(store.object(QStringLiteral("sidebarOpacity")), QVariant(1.7));
    EXPECT_EQ(store.integer(QStringLiteral("desktopCaptionCount")), 5);
    EXPECT_EQ(store.string(QStringLiteral("autoFollow")), QStringLiteral("maybe"));
}

TEST_F(SettingsPageTest, ControlsFollowTheSessionFlagsAsTheWindowPassesThemIn) {
    open();
    struct Row {
        const char* name;
        SessionFlags session;
        const char* engine;
        bool storage, language, engineControl, packs;
    };
    const Row rows[] = {
        {"professional session", {true, false, true, false}, "professional", 0, 0, 0, 1},
        {"on-device session", {false, true, true, false}, "local", 1, 0, 0, 0},
        {"paused, not busy", {false, false, false, true}, "local", 1, 1, 0, 0},
        {"idle", {false, false, false, false}, "local", 1, 1, 1, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Preferences::write(store, Preferences::translationEngine, QString::fromUtf8(row.engine));
        page().setSession(row.session);
        choose(PreferencePage::storage);
        EXPECT_EQ(control<QCheckBox>(QStringLiteral("keepHistory"))->isEnabled(), row.storage);
        choose(PreferencePage::language);
        EXPECT_EQ(control<QComboBox>(QStringLiteral("parvaneInterfaceLanguage"))->isEnabled(),
                  row.language);
        choose(PreferencePage::engine);
        EXPECT_EQ(control<SegmentedControl>(QStringLiteral("translationEngine"))->isEnabled(),
                  row.engineControl);
        EXPECT_EQ(page().currentPane()->findChild<LocalTranslationPacksView*>()->isEnabled(),
                  row.packs);
    }

    // A real session of the window reaches the page without any action.
    page().setSession({});
    CaptureOptions options;
    options.microphone = true;
    options.system = false;
    SessionRequest request;
    request.source = QStringLiteral("en");
    request.target = QStringLiteral("zh");
    request.label = QStringLiteral("英语 → 中文");
    request.keepHistory = false;
    request.capture = options;
    QCoro::Task<> run =
        view->model().runProfessional(request, []() -> QCoro::Task<ServiceResult<QString>> {
            co_await sleepSeconds(5);
            co_return ServiceError::of(ServiceError::Kind::connection);
        });
    ASSERT_TRUE(view->model().busy());
    EXPECT_TRUE(page().settings().session().busy);
    EXPECT_FALSE(control<SegmentedControl>(QStringLiteral("translationEngine"))->isEnabled());
    ASSERT_TRUE(support::runClockUntil(*clock.clock, [&] { return !view->model().busy(); }));
    EXPECT_TRUE(control<SegmentedControl>(QStringLiteral("translationEngine"))->isEnabled());
}

TEST_F(SettingsPageTest, TheTranslationViewEditsThePairOfTheEngine) {
    Preferences::write(store, Preferences::translationEngine, QStringLiteral("professional"));
    open();
    choose(PreferencePage::engine);
    auto* packs = page().currentPane()->findChild<LocalTranslationPacksView*>();
    ASSERT_NE(packs, nullptr);
    EXPECT_EQ(packs->source(), MainWindowPreferences::savedLocalSource());
    emit packs->sourceChanged(QStringLiteral("es-ES"));
    EXPECT_EQ(store.string(QStringLiteral("localSourceCode")), QStringLiteral("es-ES"));

    QTest::mouseClick(
        control<SegmentedControl>(QStringLiteral("translationEngine"))->segments().at(1),
        Qt::LeftButton);
    // The window restores the on-device pair as the live pair; the view now edits it.
    EXPECT_EQ(packs->source(), MainWindowPreferences::sourceCode());
    emit packs->targetChanged(QStringLiteral("zh-Hant-TW"));
    EXPECT_EQ(MainWindowPreferences::targetCode(), QStringLiteral("zh-Hant-TW"));
}

TEST_F(SettingsPageTest, TheFolderButtonOpensTheRecordsAndReportsARefusal) {
    auto opener = std::make_shared<RecordingOpener>();
    FolderOpener::install(opener);
    open();
    choose(PreferencePage::storage);
    QTest::mouseClick(control<QPushButton>(QStringLiteral("openRecordsFolder")), Qt::LeftButton);
    ASSERT_EQ(opener->opened.size(), 1);
    EXPECT_TRUE(opener->opened.first().endsWith(QStringLiteral("/字幕记录")));
    QLabel* failure = control<QLabel>(QStringLiteral("settingsFailure"));
    EXPECT_TRUE(failure->isHidden());

    opener->answer = false;
    QTest::mouseClick(control<QPushButton>(QStringLiteral("openRecordsFolder")), Qt::LeftButton);
    EXPECT_FALSE(failure->isHidden());
    EXPECT_EQ(failure->text(), L("无法打开字幕文件夹。"));
    screenshot(page().currentPane(), QStringLiteral("storage-failure"));
}

TEST_F(SettingsPageTest, TheAccountPaneNamesTheSignedInUser) {
    open();
    choose(PreferencePage::account);
    EXPECT_EQ(control<QLabel>(QStringLiteral("accountNickname"))->text(), QStringLiteral("Mina"));
    EXPECT_EQ(control<QLabel>(QStringLiteral("accountEmail"))->text(),
              user.value(QStringLiteral("email")).toString());
    EXPECT_FALSE(control<QLabel>(QStringLiteral("accountEmail"))->isHidden());
    // The profile sheet opens from here as from the sidebar's account row.
    ASSERT_FALSE(account.showProfile());
    QTest::mouseClick(control<QPushButton>(QStringLiteral("openProfile")), Qt::LeftButton);
    EXPECT_TRUE(account.showProfile());
    account.setShowProfile(false);
}

TEST_F(SettingsPageTest, ScreenshotsOfEveryPane) {
    SettingsPage& settings = open();
    for (InterfaceLanguage language : {InterfaceLanguage::simplified, InterfaceLanguage::english}) {
        Preferences::write(store, Preferences::interfaceLanguage, language);
        QCoreApplication::processEvents();
        for (PreferencePage pane : settings.panes()) {
            choose(pane);
            QTest::qWait(80); // let the new pane's layout settle before the picture
            const QString path =
                screenshot(view.get(), rawValue(language) + QStringLiteral("-") + icon(pane));
            EXPECT_FALSE(path.isEmpty());
        }
    }
}

TEST_F(SettingsPageTest, TheFeedbackPaneOpensTheFeedbackSheetAndTheUpdateCardFollowsTheSession) {
    open();
    choose(PreferencePage::feedback);
    auto* button = control<QPushButton>(QStringLiteral("openFeedback"));
    EXPECT_TRUE(button->isEnabled());
    button->click();
    auto* sheet = view->window()->findChild<QDialog*>(QStringLiteral("feedbackSheet"));
    ASSERT_NE(sheet, nullptr);
    EXPECT_GE(sheet->minimumWidth(), 900);
    EXPECT_GE(sheet->minimumHeight(), 620);
    sheet->close();

    page().setSession({true, false, true, false});
    EXPECT_FALSE(button->isEnabled());
    choose(PreferencePage::updates);
    auto* check = control<QPushButton>(QStringLiteral("checkForUpdates"));
    EXPECT_FALSE(check->isEnabled());
    page().setSession({false, false, false, false});
    EXPECT_TRUE(check->isEnabled());
}
