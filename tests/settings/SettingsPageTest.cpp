// The settings page in a real main window against the loopback service: the pane column and
// its languages, every control's key, stored value and type, one visible consequence per
// control, the disabling rules as the window passes them in, the slider's throttle on the fake
// clock, the desktop panel following the size sliders, and screenshots of every pane.
#include "pages/settings/SettingsPage.h"

#include "NoticesSim.h"
#include "account/AccountSession.h"
#include "app/ContentView.h"
#include "app/MainWindowPreferences.h"
#include "app/Sidebar.h"
#include "app/live/LanguageControls.h"
#include "app/live/LivePage.h"
#include "display/LocalVoices.h"
#include "display/views/CaptionBubbles.h"
#include "display/views/CaptionFonts.h"
#include "display/views/DesktopCaptionPanel.h"
#include "display/views/DesktopCaptionView.h"
#include "display/views/TranscriptViewport.h"
#include "language/views/LocalTranslationPacksView.h"
#include "notices/FeedbackNotices.h"
#include "notices/ReleaseNotices.h"
#include "pages/settings/CaptionsPane.h"
#include "pages/settings/SettingsControls.h"
#include "pages/settings/SettingsPaneRow.h"
#include "platform/FolderOpener.h"
#include "support/FakeClock.h"
#include "support/FakeSpeech.h"
#include "support/FakeTranslation.h"
#include "support/MainWindowSetUp.h"
#include "support/Screenshot.h"
#include "support/ServiceSimFixture.h"
#include "support/Wait.h"
#include "widgets/DesktopFolderOpener.h"
#include "widgets/PreferenceSlider.h"
#include "workspace/AccountWorkspace.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QPixmapCache>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QTest>
#include <algorithm>
#include <gtest/gtest.h>
#include <malloc.h>
#include <memory>

using namespace parvane;
using parvane::support::awaitTask;

namespace {

// Stands in for the folder opener. It stores each requested path and gives back a preset result,
// so a test can check both the folder asked for and how the page takes a refusal.
class RecordingOpener final : public FolderOpener {
public:
    // The path is stored before the answer is given, so a refused request is recorded just like an
    // accepted one.
    bool open(const QString& folder) override {
        opened.append(folder);
        return answer;
    }
    QStringList opened;
    bool answer = true;
};

// Stands for the desktop: receives the addresses QDesktopServices is asked to open.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    // QDesktopServices calls this by the name given to setUrlHandler, so it has to stay a slot
    // taking one QUrl. It also needs the Q_OBJECT macro and the moc include at the end of the
    // source.
    void open(const QUrl& url) { urls.append(url); }
};

// Holds what the tests share: the fakes for speech, translation and time, the signed-in account,
// the notices, the window and the preference store. A test first writes any stored values the page
// should find at its start, then calls open(), moves between panes with choose() and reaches
// widgets with control(). Before open() there is no window, so page(), choose(), control() and
// bubbles() cannot be used.
class SettingsPageTest : public support::ServiceSimFixture {
protected:
    // Starts without an active account workspace, so nothing carries over from a test that ran
    // before. The fake languages are set here because the window reads them once it is open; the
    // expected voices, pairs and notes in the tests depend on these lists.
    SettingsPageTest() {
        AccountWorkspace::activate(std::nullopt);
        // The on-device languages: British and American English speech, English→Spanish text.
        speech->installed = {QStringLiteral("en-GB"), QStringLiteral("en-US")};
        translation->pairs = {{QStringLiteral("en"), QStringLiteral("es")}};
    }
    // The window goes first, while the account, the notices and the fakes it was built on still
    // exist. The short wait runs the event loop for work the window left queued. After that the
    // process-wide opener and workspace are put back, so the next test does not inherit them.
    ~SettingsPageTest() override {
        view.reset();
        QTest::qWait(30);
        FolderOpener::install(nullptr);
        AccountWorkspace::activate(std::nullopt);
    }

    // The order matters: the token must be stored before the sign-in can be restored from it, and
    // the store is fetched only after that. The member starts as the standard defaults and is
    // replaced here by the store the window's preferences use. A failed restore is fatal, so the
    // test body does not run.
    void SetUp() override {
        token = storeToken(user);
        ASSERT_TRUE(support::restoreSignedIn(account));
        store = MainWindowPreferences::store();
    }

    // Shows the window, moves it to the settings page and returns that page. The reference is kept
    // across pane and language changes in several tests, which therefore rely on the page object
    // outliving both.
    SettingsPage& open() {
        support::showMainWindow(view, account, releaseNotices, feedbackNotices);
        view->setPage(Page::settings);
        auto* page = qobject_cast<SettingsPage*>(view->currentPageWidget());
        EXPECT_NE(page, nullptr);
        return *page;
    }

    // Looks the page up again at each call. It is valid only while the settings page is in front,
    // since the current widget is another type on the live page.
    SettingsPage& page() { return *qobject_cast<SettingsPage*>(view->currentPageWidget()); }

    // Picks a pane as a user would, with a click on its row. The row is found by the pane's
    // position in panes(), so both lists must keep the same order. An ASSERT in this helper
    // records the failure and leaves only the helper; the calling test carries on.
    void choose(PreferencePage pane) {
        const QList<PreferencePage> panes = page().panes();
        const qsizetype index = panes.indexOf(pane);
        ASSERT_GE(index, 0);
        QTest::mouseClick(page().paneRows().at(index), Qt::LeftButton);
        ASSERT_EQ(page().settings().pane(), pane);
    }

    // Finds a control by object name in the current pane only, so choose() must have brought up
    // the right pane. Switching panes builds the new one afresh, so a pointer from here should not
    // be used after the next switch. EXPECT is used because ASSERT cannot leave a function that
    // returns a value.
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
        // Read at each call, so switching the preference between two captions changes what happens
        // to the second one.
        request.keepHistory = MainWindowPreferences::keepHistory();
        view->model().acceptCaption(caption, request);
    }

    // Searches the live page even when the settings page is in front. The bubbles are looked up
    // anew at each call, because captions and preferences can change the set.
    QList<CaptionBubbleView*> bubbles() {
        return view->livePage()->findChildren<CaptionBubbleView*>();
    }

    support::InstalledFakeSpeech speech;
    support::InstalledFakeTranslation translation;
    support::FakeClock::Installed clock;
    QJsonObject user = sampleUser(QStringLiteral("Mina"));
    // Empty until SetUp fills it. The desk's callback below reads it at the time of each request,
    // so it can be declared with the desk and still recognise the token stored later. A request
    // with another token gets an empty account id.
    QString token;
    // The service's feedback desk and release status, knowing the signed-in account.
    sim::NoticesSim desk{sim, [this](const QString& asking) {
                             return asking == token ? user.value(QStringLiteral("id")).toString()
                                                    : QString();
                         }};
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

// Checks the column's order and icons once, since they do not depend on the language, and then the
// titles, the page heading and the column width in each language. The same page object is used
// throughout, so a language change must update it in place.
TEST_F(SettingsPageTest, TheColumnListsThePanesInOrderInEveryLanguage) {
    SettingsPage& settings = open();
    struct Pane {
        PreferencePage page;
        const char* icon;
        const char* simplified;
        const char* traditional;
        const char* english;
    };
    const Pane expected[] = {
        {PreferencePage::appearance, "paintpalette", "外观设置", "外觀設定", "Appearance"},
        {PreferencePage::captions, "captions.bubble", "字幕设置", "字幕設定", "Captions"},
        {PreferencePage::keywords, "highlighter", "关键词设置", "關鍵詞設定", "Keywords"},
        {PreferencePage::speech, "speaker.wave.2", "朗读设置", "朗讀設定", "Read aloud"},
        {PreferencePage::assistant, "list.bullet.rectangle", "AI 摘要", "AI 摘要", "AI summaries"},
        {PreferencePage::storage, "folder", "历史保存", "歷史儲存", "History storage"},
        {PreferencePage::language, "globe", "语言设置", "語言設定", "Language"},
        {PreferencePage::engine, "switch.2", "同传引擎", "同傳引擎", "Interpretation engine"},
        {PreferencePage::account, "person.crop.circle", "账号设置", "帳號設定", "Account"},
        {PreferencePage::feedback, "bubble.left.and.bubble.right", "用户反馈", "使用者回饋",
         "Feedback"},
        {PreferencePage::updates, "arrow.down.circle", "软件更新", "軟體更新", "Software update"},
    };
    // Both lists are asserted to have this length before the loops, because the rows are then read
    // with at(i), which needs a valid index.
    constexpr qsizetype eleven = std::size(expected);
    ASSERT_EQ(settings.panes().size(), eleven);
    ASSERT_EQ(settings.paneRows().size(), eleven);
    for (qsizetype i = 0; i < eleven; ++i) {
        SCOPED_TRACE(expected[i].icon);
        EXPECT_EQ(settings.panes().at(i), expected[i].page);
        EXPECT_EQ(settings.paneRows().at(i)->icon(), QString::fromLatin1(expected[i].icon));
    }

    struct Language {
        InterfaceLanguage language;
        // A pointer to a member of Pane. It lets one loop serve the three languages:
        // expected[i].*title reads the simplified, traditional or English column, depending on the
        // row of the language table.
        const char* Pane::*title;
        const char* pageTitle;
        int width;
    };
    const Language languages[] = {
        {InterfaceLanguage::simplified, &Pane::simplified, "设置", 116},
        {InterfaceLanguage::traditional, &Pane::traditional, "設定", 116},
        {InterfaceLanguage::english, &Pane::english, "Settings", 142},
    };
    for (const Language& language : languages) {
        SCOPED_TRACE(rawValue(language.language).toStdString());
        // Writing the preference is the only trigger; the window is expected to pick the change up
        // by itself once the pending events have run.
        Preferences::write(store, Preferences::interfaceLanguage, language.language);
        QCoreApplication::processEvents();
        EXPECT_EQ(settings.paneColumn()->width(), language.width);
        EXPECT_EQ(settings.titleLabel()->text(), QString::fromUtf8(language.pageTitle));
        for (qsizetype i = 0; i < eleven; ++i) {
            const QString title = QString::fromUtf8(expected[i].*language.title);
            EXPECT_EQ(settings.paneRows().at(i)->text(), title);
            EXPECT_EQ(settings.paneRows().at(i)->accessibleName(), title);
        }
        screenshot(view.get(), QStringLiteral("window-") + rawValue(language.language));
    }
}

// Covers the starting pane, the scroll position on returning to a pane and the pane kept across
// pages. The scroll position is meant to be forgotten while the choice of pane is remembered.
TEST_F(SettingsPageTest, TheFirstVisitShowsAppearanceAndEveryPaneStartsAtItsTop) {
    SettingsPage& settings = open();
    EXPECT_EQ(settings.settings().pane(), PreferencePage::appearance);
    EXPECT_TRUE(settings.paneRows().first()->selected());
    EXPECT_TRUE(settings.paneRows().first()->isChecked());
    for (int i = 1; i < settings.paneRows().size(); ++i)
        EXPECT_FALSE(settings.paneRows().at(i)->selected());

    view->resize(780, 560); // the smallest window: the engine pane scrolls
    choose(PreferencePage::engine);
    QScrollBar* bar = settings.detail()->verticalScrollBar();
    // Waits until the layout makes the pane scrollable. With a maximum of 0 the bar could not
    // leave the top, and the check further down would hold without proving anything.
    ASSERT_TRUE(support::waitFor([&] { return bar->maximum() > 0; }));
    bar->setValue(bar->maximum());
    // Going away and back is what builds the engine pane again; its new view must begin at 0 and
    // not at the end reached above.
    choose(PreferencePage::keywords);
    choose(PreferencePage::engine);
    QCoreApplication::processEvents();
    EXPECT_EQ(settings.detail()->verticalScrollBar()->value(), 0);

    // Another page and back keeps the pane.
    view->setPage(Page::live);
    view->setPage(Page::settings);
    EXPECT_EQ(page().settings().pane(), PreferencePage::engine);
}

TEST_F(SettingsPageTest, ALanguageChangeWhileAnotherPageIsShownKeepsThePaneOnTheNextVisit) {
    // The window changes language while the live page is in front: the settings page makes
    // its pane again in the new language, and it shows when the page comes back.
    open();
    choose(PreferencePage::keywords);
    for (InterfaceLanguage language : {InterfaceLanguage::english, InterfaceLanguage::traditional,
                                       InterfaceLanguage::simplified}) {
        SCOPED_TRACE(rawValue(language).toStdString());
        view->setPage(Page::live);
        Preferences::write(store, Preferences::interfaceLanguage, language);
        QCoreApplication::processEvents();
        view->setPage(Page::settings);
        QCoreApplication::processEvents();
        // Looked up on every round, after the return to the settings page, so the checks look at
        // the page that is actually in front.
        SettingsPage& settings = page();
        EXPECT_EQ(settings.settings().pane(), PreferencePage::keywords);
        ASSERT_TRUE(settings.detail());
        EXPECT_TRUE(settings.detail()->isVisible());
        ASSERT_TRUE(settings.currentPane());
        EXPECT_TRUE(settings.currentPane()->isVisible());
        // Visibility alone would also hold for a detail squeezed to a sliver beside the column, so
        // the width is checked as well.
        EXPECT_GT(settings.detail()->width(), settings.width() / 2);
    }
}

TEST_F(SettingsPageTest, TheDetailShowsAScrollBarOnlyWhenThePaneDoesNotFit) {
    // The first picture after the page appears, and after a language change rebuilds it: the
    // appearance pane fits, so there is no scroll bar and the card is as wide as the view.
    SettingsPage& settings = open();
    for (InterfaceLanguage language : {InterfaceLanguage::simplified, InterfaceLanguage::english,
                                       InterfaceLanguage::traditional}) {
        SCOPED_TRACE(rawValue(language).toStdString());
        // The first round writes nothing, so it looks at the page exactly as it first appeared.
        // The other two rounds look at it after a rebuild.
        if (language != InterfaceLanguage::simplified)
            Preferences::write(store, Preferences::interfaceLanguage, language);
        QCoreApplication::processEvents();
        QScrollArea* detail = settings.detail();
        EXPECT_FALSE(detail->verticalScrollBar()->isVisible());
        // Together the two checks make the card, the viewport and the scroll area equally wide,
        // which means no strip is held back for a hidden scroll bar.
        EXPECT_EQ(detail->widget()->width(), detail->viewport()->width());
        EXPECT_EQ(detail->viewport()->width(), detail->width());
    }
    // A pane taller than the view scrolls; the next pane that fits shows no bar at once.
    view->resize(780, 560);
    choose(PreferencePage::engine);
    EXPECT_TRUE(
        support::waitFor([&] { return settings.detail()->verticalScrollBar()->isVisible(); }));
    choose(PreferencePage::keywords);
    QCoreApplication::processEvents();
    EXPECT_FALSE(settings.detail()->verticalScrollBar()->isVisible());
    EXPECT_EQ(settings.detail()->widget()->width(), settings.detail()->width());
}

// Checks segment widths in three panes and two languages, as the widest label changes with both.
// With a widest label of 60 pixels, each segment of that control must be 60 plus the padding on
// both sides, short labels included.
TEST_F(SettingsPageTest, SegmentsShareOneWidthWithRoomAroundTheWidestLabel) {
    open();
    struct Row {
        PreferencePage pane;
        const char* control;
    };
    const Row rows[] = {
        {PreferencePage::appearance, "captionTheme"},
        {PreferencePage::captions, "desktopCaptionCount"},
        {PreferencePage::engine, "translationEngine"},
    };
    for (InterfaceLanguage language : {InterfaceLanguage::english, InterfaceLanguage::simplified}) {
        Preferences::write(store, Preferences::interfaceLanguage, language);
        QCoreApplication::processEvents();
        for (const Row& row : rows) {
            SCOPED_TRACE(rawValue(language).toStdString() + " " + row.control);
            choose(row.pane);
            QCoreApplication::processEvents();
            const QList<QAbstractButton*> segments =
                control<SegmentedControl>(QString::fromUtf8(row.control))->segments();
            // Measured with each segment's own font, so the expected width follows the fonts of
            // the machine and no pixel number is fixed here.
            int widest = 0;
            for (const QAbstractButton* segment : segments)
                widest =
                    std::max(widest, segment->fontMetrics().horizontalAdvance(segment->text()));
            for (const QAbstractButton* segment : segments)
                EXPECT_EQ(segment->width(), widest + 2 * SegmentedControl::padding)
                    << segment->text().toStdString();
        }
    }
}

// Separates what the list shows from what it stores. The labels change with the language and name
// the installed faces, while the stored strings are the same three in all languages.
TEST_F(SettingsPageTest, TheTypefaceOptionsNameTheFacesDrawnHereAndStoreTheirRawValues) {
    open();
    struct Language {
        InterfaceLanguage language;
        QStringList labels;
    };
    const Language languages[] = {
        {InterfaceLanguage::simplified,
         {QStringLiteral("系统字体"), QStringLiteral("黑体（Noto Sans CJK）"),
          QStringLiteral("宋体（Noto Serif CJK）")}},
        {InterfaceLanguage::traditional,
         {QStringLiteral("系統字體"), QStringLiteral("黑體（Noto Sans CJK）"),
          QStringLiteral("宋體（Noto Serif CJK）")}},
        {InterfaceLanguage::english,
         {QStringLiteral("System font"), QStringLiteral("Sans (Noto Sans CJK)"),
          QStringLiteral("Serif (Noto Serif CJK)")}},
    };
    // In the order of the list. The second entry is stored as 苹方 although its label names Noto
    // Sans CJK, so neither the label nor the language may leak into the store.
    const QStringList stored = {QStringLiteral("系统字体"), QStringLiteral("苹方"),
                                QStringLiteral("宋体")};
    for (const Language& language : languages) {
        SCOPED_TRACE(rawValue(language.language).toStdString());
        Preferences::write(store, Preferences::interfaceLanguage, language.language);
        QCoreApplication::processEvents();
        choose(PreferencePage::captions);
        QComboBox* typeface = control<QComboBox>(QStringLiteral("captionTypeface"));
        ASSERT_EQ(typeface->count(), 3);
        for (int i = 0; i < typeface->count(); ++i) {
            EXPECT_EQ(typeface->itemText(i), language.labels.at(i));
            // Setting the index from code does not make a QComboBox emit activated(), which Qt
            // keeps for a user's choice. The signal is therefore sent by hand, here and in the
            // other tests that pick an entry.
            typeface->setCurrentIndex(i);
            emit typeface->activated(i);
            EXPECT_EQ(store.object(QStringLiteral("captionTypeface")), QVariant(stored.at(i)));
        }
    }
    // The faces named are the ones drawn (fonts-noto-cjk is part of the system's packages).
    EXPECT_EQ(displayFont(CaptionTypeface::pingFang, 20, false).families().value(0),
              QStringLiteral("Noto Sans CJK SC"));
    EXPECT_EQ(displayFont(CaptionTypeface::song, 20, false).families().value(0),
              QStringLiteral("Noto Serif CJK SC"));
}

// Drives a table of changes through one window. Each row reads what the window shows, operates the
// control, checks the stored value and its type, and reads the window again. The rows run in order
// and leave their changes behind, so later rows depend on earlier ones: the engine rows need the
// engine switched between them, and the language row comes last because it changes the texts.
TEST_F(SettingsPageTest, EveryControlWritesItsKeyWithItsType) {
    open();
    // What the consequences are seen on: three captions in the live transcript and in the
    // desktop panel, which is open.
    for (const char* text : {"Cells divide.", "Leaves make sugar.", "Roots take water."})
        acceptCaption(QString::fromUtf8(text), QStringLiteral("译文。"));
    DesktopCaptionPanel& panel = view->desktopPanel();
    // A fixed screen area keeps the panel's place and size independent of the machine's real
    // screens.
    panel.screenArea = [] { return std::optional<QRect>(QRect(0, 0, 1400, 900)); };
    panel.show(&view->model(), [] {});
    ASSERT_NE(panel.view(), nullptr);
    // A voice the machine does not have for Taiwanese Mandarin, so that choosing the automatic
    // voice writes.
    store.setString(QStringLiteral("voice.zh-TW"), QStringLiteral("sit/cmn"));

    // What the window shows of a preference, read where it is drawn; the live transcript is
    // read on the live page, and the settings page comes back afterwards.
    const auto onLivePage = [&](const std::function<QVariant()>& read) {
        // The reader is captured by copy because it is a parameter of the outer lambda, which has
        // returned long before a row calls this one; a reference to it would dangle.
        return [&, read] {
            view->setPage(Page::live);
            QCoreApplication::processEvents();
            const QVariant seen = read();
            view->setPage(Page::settings);
            return seen;
        };
    };
    // Gives default values when there is no bubble yet, so a missing caption shows up as a failed
    // comparison and not as a crash.
    const auto firstBubble = [&] {
        const QList<CaptionBubbleView*> shown = bubbles();
        return shown.isEmpty() ? CaptionBubbles() : shown.first()->value();
    };
    const auto sidebarAlpha = [&] {
        // The sidebar's own background over nothing, at a spot between its rows and the
        // account: the material's opacity.
        Sidebar* sidebar = view->sidebar();
        QImage image(sidebar->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        // Only DrawChildren is passed, so Qt does not fill in the window background first. The
        // image then keeps the transparency of what the sidebar paints itself. For the stored
        // opacity 0.42 the expected alpha is 0.42 × 255 = 107.1, rounded to 107.
        sidebar->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return QVariant(qAlpha(image.pixel(sidebar->width() / 2, sidebar->height() / 2)));
    };
    // Samples one point near the panel's top edge. The exact colour is not fixed anywhere; the
    // rows using it only require that it changes.
    const auto panelPixel = [&] {
        const QImage image = panel.view()->grab().toImage();
        return QVariant(image.pixel(panel.view()->width() / 2, 6));
    };
    // The row's height stands for the font size, since a different size lays the text out
    // differently. No rows gives 0.
    const auto lastRowHeight = [&] {
        const auto& rows = panel.view()->shownRows();
        return QVariant(rows.isEmpty() ? 0 : rows.last().rect.height());
    };
    const auto translationPacks = [&] {
        return page().currentPane()->findChild<LocalTranslationPacksView*>();
    };
    // Returns an invalid value when the engine pane is not the current one, which is the case for
    // the first engine row's reading beforehand. Otherwise it waits for the inspection to finish,
    // and if that does not happen it returns a text that matches no expected note.
    const auto packsNote = [&] {
        LocalTranslationPacksView* packs = translationPacks();
        if (!packs)
            return QVariant();
        if (!support::waitFor([&] { return packs->inspected().has_value(); }))
            return QVariant(QStringLiteral("the packs were never inspected"));
        return QVariant(packs->note());
    };

    // Two kinds use a combo box: a picker is chosen by a fixed index, a choice by the data of its
    // entry, for lists whose order or moment of filling the test does not assume.
    enum class Kind { segment, picker, choice, toggle, slider, text };
    struct Row {
        PreferencePage pane;
        const char* control;
        Kind kind;
        int argument; // segment or item index, slider position; unused otherwise
        const char* key;
        QVariant stored; // for a choice also the entry chosen
        // What the window shows of the change, and what it shows afterwards; without an
        // expected value, only that it shows something else than before.
        std::function<QVariant()> shown = {};
        QVariant expected = {};
    };
    // Slider arguments are positions, not values. The caption size counts up from 20, so position
    // 10 stores 30; the compact width counts from 300, so 200 stores 500; the compact height
    // counts from 110, so 90 stores 200. The toggles start switched on, which is why one click
    // stores false.
    const Row rows[] = {
        {PreferencePage::appearance, "captionTheme", Kind::segment, 2, "captionTheme",
         QStringLiteral("深色"),
         [&] { return QVariant(view->palette().color(QPalette::Window).lightness() < 128); }, true},
        {PreferencePage::appearance, "parvaneAccentChoice", Kind::picker, 5, "parvaneAccentChoice",
         QStringLiteral("玫瑰")},
        {PreferencePage::appearance, "sidebarOpacity", Kind::slider, 42, "sidebarOpacity", 0.42,
         sidebarAlpha, qRound(0.42 * 255)},
        {PreferencePage::captions, "captionTypeface", Kind::picker, 2, "captionTypeface",
         QStringLiteral("宋体"), onLivePage([&] { return QVariant(int(firstBubble().typeface)); }),
         int(CaptionTypeface::song)},
        {PreferencePage::captions, "captionSize", Kind::slider, 10, "captionSize", 30.0},
        {PreferencePage::captions, "autoFollow", Kind::toggle, 0, "autoFollow", false,
         onLivePage([&] {
             const QList<TranscriptViewport*> viewports =
                 view->livePage()->findChildren<TranscriptViewport*>();
             // The columns on screen; the page keeps others hidden for separate sources.
             int shown = 0;
             bool following = false;
             for (const TranscriptViewport* viewport : viewports)
                 if (viewport->isVisible()) {
                     ++shown;
                     following = following || viewport->autoFollow();
                 }
             // With no visible column this reads false both before and after the change, and the
             // comparison of the two readings then fails. An absent transcript therefore cannot
             // pass for one that stopped following.
             return QVariant(shown > 0 && following);
         }),
         false},
        {PreferencePage::captions, "desktopCompactWidth", Kind::slider, 200, "desktopCompactWidth",
         500.0},
        {PreferencePage::captions, "desktopCompactHeight", Kind::slider, 90, "desktopCompactHeight",
         200.0},
        {PreferencePage::captions, "desktopCaptionCount", Kind::segment, 0, "desktopCaptionCount",
         QVariant::fromValue<qint64>(2), [&] { return QVariant(panel.view()->rows().size()); }, 2},
        {PreferencePage::captions, "desktopFontSize", Kind::slider, 4, "desktopFontSize", 18.0,
         lastRowHeight},
        {PreferencePage::captions, "desktopBackgroundOpacity", Kind::slider, 65,
         "desktopBackgroundOpacity", 1.0, panelPixel},
        {PreferencePage::captions, "desktopGlass", Kind::toggle, 0, "desktopGlass", false,
         panelPixel},
        {PreferencePage::keywords, "keywordText", Kind::text, 0, "keywordText",
         QStringLiteral("photosynthesis")},
        {PreferencePage::keywords, "highlightKeywords", Kind::toggle, 0, "highlightKeywords",
         false},
        {PreferencePage::speech, "voice.en-GB", Kind::choice, 0, "voice.en-GB",
         QStringLiteral("gmw/en-GB-x-rp"),
         [] { return QVariant(LocalVoices::select(QStringLiteral("en-GB"))->identifier); },
         QStringLiteral("gmw/en-GB-x-rp")},
        // The machine's one Mandarin voice, which the automatic choice also reads with.
        {PreferencePage::speech, "voice.zh-CN", Kind::choice, 0, "voice.zh-CN",
         QStringLiteral("sit/cmn")},
        {PreferencePage::speech, "voice.zh-TW", Kind::choice, 0, "voice.zh-TW", QString()},
        {PreferencePage::storage, "keepHistory", Kind::toggle, 0, "keepHistory", false},
        // The engine is professional: the translation-model pickers edit the on-device pair.
        {PreferencePage::engine, "source", Kind::choice, 0, "localSourceCode",
         QStringLiteral("en-US"), packsNote,
         QStringLiteral("系统不支持该翻译组合：英语（美国） → 中文（中国）。")},
        {PreferencePage::engine, "target", Kind::choice, 0, "localTargetCode",
         QStringLiteral("es-Latn-ES"), packsNote, QStringLiteral("文本模型已就绪 · en → es")},
        {PreferencePage::engine, "translationEngine", Kind::segment, 1, "translationEngine",
         QStringLiteral("local")},
        // Now the on-device engine: they edit the live page's pair.
        {PreferencePage::engine, "source", Kind::choice, 0, "sourceLanguage",
         QStringLiteral("en-GB"), onLivePage([&] {
             return view->livePage()->findChild<LanguageControls*>()->sourcePicker()->currentData();
         }),
         QStringLiteral("en-GB")},
        {PreferencePage::language, "parvaneInterfaceLanguage", Kind::picker, 2,
         "parvaneInterfaceLanguage", QStringLiteral("en-GB")},
    };
    for (const Row& row : rows) {
        const QString name = QString::fromUtf8(row.control);
        SCOPED_TRACE(row.key);
        // Read before the pane is chosen, so it shows the window as the previous row left it. The
        // readers that visit the live page return to the settings page, which choose() needs.
        const QVariant before = row.shown ? row.shown() : QVariant();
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
        case Kind::choice: {
            QComboBox* box = control<QComboBox>(name);
            // The entries of these lists may arrive after the pane is shown, so the wait comes
            // before the lookup. Without it, findData() could give -1 and no entry would be
            // chosen.
            ASSERT_TRUE(
                support::waitFor([&] { return box->findData(row.stored.toString()) >= 0; }));
            const int index = box->findData(row.stored.toString());
            box->setCurrentIndex(index);
            emit box->activated(index);
            break;
        }
        case Kind::toggle:
            control<QCheckBox>(name)->click();
            break;
        case Kind::slider:
            // The slider is not marked as held down, so the value is written at once and no clock
            // needs to advance before the store is read.
            control<PreferenceSlider>(name)->slider()->setValue(row.argument);
            break;
        case Kind::text:
            control<QPlainTextEdit>(name)->setFocus();
            QTest::keyClicks(control<QPlainTextEdit>(name), row.stored.toString());
            break;
        }
        const QVariant stored = store.object(QString::fromUtf8(row.key));
        // The type is compared on its own because QVariant treats equal numbers of different types
        // as equal: a count stored as an int 2 would otherwise match the expected 64-bit 2.
        EXPECT_EQ(stored.typeId(), row.stored.typeId());
        // Doubles get a small tolerance, as a value worked out from a slider position need not be
        // bit for bit the literal in the table.
        if (row.stored.typeId() == QMetaType::Double)
            EXPECT_NEAR(stored.toDouble(), row.stored.toDouble(), 1e-9);
        else
            EXPECT_EQ(stored, row.stored);
        if (row.shown) {
            const QVariant after = row.shown();
            // A row without an expected value, such as those reading a pixel or a row height,
            // passes as soon as the second reading differs from the first.
            if (row.expected.isValid()) {
                EXPECT_EQ(after, row.expected);
            }
            EXPECT_NE(after, before);
        }
    }
    panel.hide();

    // The speech toggles belong to the window's caption model, never to the store.
    choose(PreferencePage::speech);
    control<QCheckBox>(QStringLiteral("speakEnglish"))->click();
    EXPECT_TRUE(view->model().speakEnglish());
    control<QCheckBox>(QStringLiteral("speakChinese"))->click();
    EXPECT_TRUE(view->model().speakChinese());
    // A second click brings the flag back, which shows that the check box and the model follow
    // each other in both directions.
    control<QCheckBox>(QStringLiteral("speakEnglish"))->click();
    EXPECT_FALSE(view->model().speakEnglish());
    EXPECT_FALSE(store.contains(QStringLiteral("speakEnglish")));
}

// Follows a few changes from the control to the places that use them: the accent in the palettes,
// the size and keywords in the caption bubbles, and history keeping in the records folder.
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
    // Position 12 above the minimum of 20 gives the size 32 expected in the bubble.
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
    // The page returns with the keywords pane still chosen, so the check box is found without
    // another choose().
    control<QCheckBox>(QStringLiteral("highlightKeywords"))->click();
    view->setPage(Page::live);
    QCoreApplication::processEvents();
    EXPECT_TRUE(bubbles().first()->value().keywords.isEmpty());

    // History keeping off: the next caption leaves no lesson file.
    const QDir records(AccountWorkspace::root() + QStringLiteral("/字幕记录"));
    // Counts the files anew at each call, so the same lambda serves before and after the second
    // caption.
    const auto lessonFiles = [&] {
        return records.entryList({QStringLiteral("*.json")}, QDir::Files).size();
    };
    const qsizetype before = lessonFiles();
    EXPECT_GT(before, 0); // the first caption was kept
    view->setPage(Page::settings);
    choose(PreferencePage::storage);
    control<QCheckBox>(QStringLiteral("keepHistory"))->click();
    // The caption has to come after the click, because the helper reads the history preference
    // when it builds the request.
    acceptCaption(QStringLiteral("Next sentence."), QStringLiteral("下一句。"));
    EXPECT_EQ(lessonFiles(), before);
    // Turning history off concerns the files only; the running session still holds both captions.
    EXPECT_EQ(view->model().captions().size(), 2);
}

// Runs the size sliders against the panel in its two states, not yet created and open, and then
// during a drag. Panel positions are compared with the rectangle it opened at.
TEST_F(SettingsPageTest, TheDesktopPanelFollowsItsSizeAndBackgroundLive) {
    view = nullptr;
    open();
    DesktopCaptionPanel& panel = view->desktopPanel();
    panel.screenArea = [] { return std::optional<QRect>(QRect(0, 0, 1400, 900)); };
    choose(PreferencePage::captions);
    // Never opened in this window: only the stored values change.
    control<PreferenceSlider>(QStringLiteral("desktopCompactWidth"))->slider()->setValue(100);
    // Moving the slider must not create the panel as a side effect.
    EXPECT_EQ(panel.window(), nullptr);
    EXPECT_DOUBLE_EQ(MainWindowPreferences::desktopWidth(), 400);

    panel.show(&view->model(), [] {});
    ASSERT_NE(panel.window(), nullptr);
    EXPECT_EQ(panel.window()->width(), 400); // it opens at the stored size
    const QRect opened = panel.window()->geometry();

    PreferenceSlider* width = control<PreferenceSlider>(QStringLiteral("desktopCompactWidth"));
    // Holding the slider down turns the throttle on: values set from now on wait for the fake
    // clock, until the slider is let go.
    width->slider()->setSliderDown(true);
    width->slider()->setValue(300); // 600 points, committed after the throttle
    EXPECT_EQ(panel.window()->width(), 400);
    // Reaches the 80 ms of the throttle, when position 300 is applied as 300 + 300 = 600.
    clock->advanceSeconds(0.08);
    EXPECT_EQ(panel.window()->width(), 600);
    width->slider()->setValue(700); // 1000 points: as wide as the screen allows
    // Letting go writes the last position without waiting, so the width is checked with no further
    // step of the clock.
    width->slider()->setSliderDown(false);
    EXPECT_EQ(panel.window()->width(), 1000);
    // The panel keeps its left edge unless it would stick out on the right. At 1000 wide on a 1400
    // screen the edge may be at most 400: a panel that opened at 500 moves to 400, one that opened
    // at 300 stays.
    EXPECT_EQ(panel.window()->geometry().left(), std::min(opened.left(), 1400 - 1000));
    EXPECT_EQ(panel.window()->geometry().bottom(), opened.bottom());

    // Position 170 gives 110 + 170 = 280. The panel grows upwards, since its bottom edge must stay
    // where it opened.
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

// Follows one drag on the fake clock. The first change at 0 ms starts the wait, a second one at 50
// ms only replaces the draft, and at 80 ms the newest draft is written. If the second change
// restarted the wait, nothing would be stored at 80 ms and the test would fail.
TEST_F(SettingsPageTest, TheSliderWritesAtMostEveryEightyMillisecondsWhileDragged) {
    open();
    choose(PreferencePage::captions);
    PreferenceSlider* size = control<PreferenceSlider>(QStringLiteral("captionSize"));
    size->slider()->setSliderDown(true);
    size->slider()->setValue(5);
    // The first draft, 20 + 5 = 25, must not have been written yet. The key may be absent or hold
    // another value; both satisfy the check.
    EXPECT_FALSE(store.contains(QStringLiteral("captionSize")) &&
                 store.real(QStringLiteral("captionSize")) == 25);
    clock->advanceSeconds(0.05);
    size->slider()->setValue(6);
    // Still the default of 20, 50 ms into the wait.
    EXPECT_DOUBLE_EQ(MainWindowPreferences::captionSize(), 20);
    clock->advanceSeconds(0.03);
    EXPECT_DOUBLE_EQ(MainWindowPreferences::captionSize(), 26); // the draft of that moment
    size->slider()->setValue(9);
    size->slider()->setSliderDown(false); // the end of the drag writes at once
    EXPECT_DOUBLE_EQ(MainWindowPreferences::captionSize(), 29);
    EXPECT_EQ(size->valueText(), QStringLiteral("29"));
}

// The odd values are stored before the window opens, so the page meets them while it builds its
// controls. Each control must fall back to something it can show, and neither building nor leaving
// a pane may write that fallback over the stored value.
TEST_F(SettingsPageTest, StoredValuesOfTheWrongTypeOrOutOfRangeShowTheirRulesAndStayStored) {
    store.set(QStringLiteral("captionSize"), QStringLiteral("large"));
    store.set(QStringLiteral("sidebarOpacity"), 1.7);
    store.set(QStringLiteral("desktopCaptionCount"), QVariant::fromValue<qint64>(5));
    store.set(QStringLiteral("autoFollow"), QStringLiteral("maybe"));
    store.set(QStringLiteral("translationEngine"), QStringLiteral("cloud"));
    open();
    PreferenceSlider* opacity = control<PreferenceSlider>(QStringLiteral("sidebarOpacity"));
    // 1.7 lies above the slider's range and is shown as its upper end, 1.0.
    EXPECT_DOUBLE_EQ(opacity->draft(), 1.0);
    EXPECT_EQ(opacity->valueText(), QStringLiteral("100%"));
    choose(PreferencePage::captions);
    EXPECT_DOUBLE_EQ(control<PreferenceSlider>(QStringLiteral("captionSize"))->draft(), 20);
    // No segment stands for 5, so none is chosen; the control does not move to the nearest one.
    // The unknown engine below is treated the same way.
    EXPECT_FALSE(control<SegmentedControl>(QStringLiteral("desktopCaptionCount"))->value());
    // A text is no boolean, so the default applies, which is on.
    EXPECT_TRUE(control<QCheckBox>(QStringLiteral("autoFollow"))->isChecked());
    choose(PreferencePage::engine);
    EXPECT_FALSE(control<SegmentedControl>(QStringLiteral("translationEngine"))->value());
    EXPECT_TRUE(page().currentPane()->findChild<LocalTranslationPacksView*>()->isEnabled());
    // Leaves the last pane before the store is read, so a write made while a pane is closed would
    // be noticed too.
    choose(PreferencePage::appearance);

    EXPECT_EQ(store.object(QStringLiteral("captionSize")), QVariant(QStringLiteral("large")));
    EXPECT_EQ(store.object(QStringLiteral("sidebarOpacity")), QVariant(1.7));
    EXPECT_EQ(store.integer(QStringLiteral("desktopCaptionCount")), 5);
    EXPECT_EQ(store.string(QStringLiteral("autoFollow")), QStringLiteral("maybe"));
}

// Sets the session flags by hand first, to cover each combination, and then runs a real session to
// show that the window passes its own flags to the page.
TEST_F(SettingsPageTest, ControlsFollowTheSessionFlagsAsTheWindowPassesThemIn) {
    open();
    struct Row {
        const char* name;
        SessionFlags session;
        const char* engine;
        bool storage, language, engineControl, packs;
    };
    // The last four columns say whether each control should be enabled. The packs view depends on
    // the engine as well as the flags: it stays usable during a professional session, where it
    // edits the separate on-device pair, but not during an on-device one.
    const Row rows[] = {
        {"professional session", {true, false, true, false}, "professional", 0, 0, 0, 1},
        {"on-device session", {false, true, true, false}, "local", 1, 0, 0, 0},
        {"paused, not busy", {false, false, false, true}, "local", 1, 1, 0, 0},
        {"idle", {false, false, false, false}, "local", 1, 1, 1, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The engine is written before the flags are set, so both are in place when the panes are
        // opened and checked.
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
    QCoro::Task<> run = support::startFailingProfessional(view->model(), 5);
    // A session that had not started would leave the controls enabled for the wrong reason, so
    // this is asserted before the page is examined.
    ASSERT_TRUE(view->model().busy());
    EXPECT_TRUE(page().settings().session().busy);
    // The engine pane is still the current one from the last row of the table, so its control can
    // be read directly.
    EXPECT_FALSE(control<SegmentedControl>(QStringLiteral("translationEngine"))->isEnabled());
    // The session ends by failing, and the fake clock is advanced until it does. The control must
    // then come back without the test calling setSession().
    ASSERT_TRUE(support::runClockUntil(*clock.clock, [&] { return !view->model().busy(); }));
    EXPECT_TRUE(control<SegmentedControl>(QStringLiteral("translationEngine"))->isEnabled());
}

// The same view serves two pairs. With the professional engine it edits the saved on-device pair,
// with the on-device engine the pair of the live page, and a change must go to the pair that is
// current at that time.
TEST_F(SettingsPageTest, TheTranslationViewEditsThePairOfTheEngine) {
    Preferences::write(store, Preferences::translationEngine, QStringLiteral("professional"));
    open();
    choose(PreferencePage::engine);
    // The pointer is used again after the engine changes, so the view must switch pairs in place
    // and not be replaced.
    auto* packs = page().currentPane()->findChild<LocalTranslationPacksView*>();
    ASSERT_NE(packs, nullptr);
    EXPECT_EQ(packs->source(), MainWindowPreferences::savedLocalSource());
    // The signal is sent directly, which tests where the pane stores the choice without depending
    // on the entries in the view's pickers.
    emit packs->sourceChanged(QStringLiteral("es-ES"));
    EXPECT_EQ(store.string(QStringLiteral("localSourceCode")), QStringLiteral("es-ES"));

    QTest::mouseClick(
        control<SegmentedControl>(QStringLiteral("translationEngine"))->segments().at(1),
        Qt::LeftButton);
    // The window restores the on-device pair as the live pair; the view now edits it.
    EXPECT_EQ(packs->source(), MainWindowPreferences::sourceCode());
    // The same kind of signal as before the switch, but it now has to reach the live target.
    emit packs->targetChanged(QStringLiteral("zh-Hant-TW"));
    EXPECT_EQ(MainWindowPreferences::targetCode(), QStringLiteral("zh-Hant-TW"));
}

TEST_F(SettingsPageTest, TheFolderButtonOpensTheRecordsAndReportsARefusal) {
    // Shared so that the test keeps its own hold on the opener after installing it, to read the
    // recorded folders and change the answer later.
    auto opener = std::make_shared<RecordingOpener>();
    FolderOpener::install(opener);
    open();
    choose(PreferencePage::storage);
    QTest::mouseClick(control<QPushButton>(QStringLiteral("openRecordsFolder")), Qt::LeftButton);
    ASSERT_EQ(opener->opened.size(), 1);
    EXPECT_TRUE(opener->opened.first().endsWith(QStringLiteral("/字幕记录")));
    QLabel* failure = control<QLabel>(QStringLiteral("settingsFailure"));
    // isHidden() asks whether the label itself was hidden, so the result does not depend on
    // whether the window around it is showing.
    EXPECT_TRUE(failure->isHidden());

    // Takes effect at the next click; the pane and its failure label stay the same, so the label
    // must appear in place.
    opener->answer = false;
    QTest::mouseClick(control<QPushButton>(QStringLiteral("openRecordsFolder")), Qt::LeftButton);
    EXPECT_FALSE(failure->isHidden());
    EXPECT_EQ(failure->text(), L("无法打开字幕文件夹。"));
    screenshot(page().currentPane(), QStringLiteral("storage-failure"));
}

// Uses the real opener, first with a handler that accepts the address and then without one, to
// cover both results of QDesktopServices.
TEST_F(SettingsPageTest, TheFolderButtonAsksTheDesktopServicesForTheRecordsFolder) {
    FolderOpener::install(std::make_shared<DesktopFolderOpener>());
    open();
    choose(PreferencePage::storage);
    QLabel* failure = control<QLabel>(QStringLiteral("settingsFailure"));
    const QString folder = AccountWorkspace::root() + QStringLiteral("/字幕记录");

    // The desktop opens it: the folder's own address, and no failure.
    UrlRecorder desktop;
    // Registers the recorder for file addresses, so the click is answered inside the test and
    // starts no program.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &desktop, "open");
    QTest::mouseClick(control<QPushButton>(QStringLiteral("openRecordsFolder")), Qt::LeftButton);
    // Removed straight after the click: the recorder is a local object that must not stay
    // registered, and the second click below has to reach the platform itself.
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    EXPECT_EQ(desktop.urls, QList<QUrl>{QUrl::fromLocalFile(folder)});
    EXPECT_TRUE(failure->isHidden());

    // The offscreen desktop has no file manager and refuses: the card says so.
    QTest::mouseClick(control<QPushButton>(QStringLiteral("openRecordsFolder")), Qt::LeftButton);
    EXPECT_FALSE(failure->isHidden());
    EXPECT_EQ(failure->text(), L("无法打开字幕文件夹。"));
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
    // The flag was asserted to be off beforehand, so it can only have been turned on by this
    // click.
    QTest::mouseClick(control<QPushButton>(QStringLiteral("openProfile")), Qt::LeftButton);
    EXPECT_TRUE(account.showProfile());
    // Puts the flag back, so the profile sheet is not left open when the window is taken down.
    account.setShowProfile(false);
}

// Chooses each pane in two languages and saves a picture of the whole window. The file name joins
// the language and the pane's icon name, which differ from pane to pane, so no picture overwrites
// another.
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
    // An administrator's reply the user has not seen yet: the button still reads as it is.
    const QString accountId = user.value(QStringLiteral("id")).toString();
    // The ticket must exist before it can be answered, and it must belong to the signed-in account
    // for the reply to count as unread for this user.
    desk.adminReply(
        desk.addTicket(accountId, QStringLiteral("Microphone"), QStringLiteral("It hums.")),
        QStringLiteral("Fixed in the next build."));
    clock->advanceSeconds(11);
    // Waits for the refresh to finish, so the unread reply is already known when the window opens.
    awaitTask(FeedbackNotices::shared().refresh(token));
    ASSERT_EQ(FeedbackNotices::shared().unread(), 1);

    open();
    choose(PreferencePage::feedback);
    auto* button = control<QPushButton>(QStringLiteral("openFeedback"));
    EXPECT_TRUE(button->isEnabled());
    EXPECT_EQ(button->text(), QStringLiteral("打开用户反馈"));
    button->click();
    // The sheet is found by name below the window after the click; a missing one ends the test
    // before its size is read.
    auto* sheet = view->window()->findChild<QDialog*>(QStringLiteral("feedbackSheet"));
    ASSERT_NE(sheet, nullptr);
    EXPECT_GE(sheet->minimumWidth(), 900);
    EXPECT_GE(sheet->minimumHeight(), 620);
    sheet->close();

    // The flags of a professional session, the same as in the table of the session test. The open
    // feedback pane must react to them at once.
    page().setSession({true, false, true, false});
    EXPECT_FALSE(button->isEnabled());
    choose(PreferencePage::updates);
    // Found after the flags were set, so the updates pane has to take up the running session while
    // it is built. The next call then ends the session with the pane already open.
    auto* check = control<QPushButton>(QStringLiteral("checkForUpdates"));
    EXPECT_FALSE(check->isEnabled());
    page().setSession({false, false, false, false});
    EXPECT_TRUE(check->isEnabled());
}

TEST_F(SettingsPageTest, SwitchingPanesKeepsNothingOncePanesAreGone) {
    // Each switch builds the chosen pane anew and lets the previous one go. The first rounds fill
    // the font, icon and style caches and grow the lists of the loopback service and the fake
    // clock to their working size; after them, a thousand more switches leave the heap where it
    // was (the pixmap cache, bounded by Qt, is emptied before each reading).
    SettingsPage& settings = open();
    const QList<PreferencePage> panes = settings.panes();
    int turn = 0;
    // Runs a number of switches, clears away what is merely waiting or cached, and returns the
    // bytes still allocated. The value is a double so that a heap that shrank gives a negative
    // difference; the unsigned counts would wrap around.
    auto heapAfter = [&](int switches) {
        for (int i = 0; i < switches; ++i) {
            // The pane is set on the settings model directly, without a click. The turn counter
            // lives outside the lambda, so each call continues with the pane after the last one.
            settings.settings().setPane(panes.at(turn++ % panes.size()));
            // processEvents() does not carry out deleteLater() requests made outside a running
            // event loop, so they are sent explicitly. Without this, discarded panes would pile up
            // and look like a leak.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
        }
        // The service requests the panes start end their time-out watch once it has passed.
        clock->advanceSeconds(30);
        sim.clearRequests(); // the loopback service's own log of what it was asked
        // Done once more because the passing of the time-outs may have released further objects.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QPixmapCache::clear();
        // Gives free heap memory back to the system before reading; the figure read next counts
        // the bytes in allocated blocks.
        malloc_trim(0);
        return double(mallinfo2().uordblks);
    };
    // With eleven panes this is 1100 switches. A multiple of the number of panes makes each
    // reading end on the same pane, so the readings differ only by what was left behind.
    const int switches = 100 * int(panes.size()); // every pane alike, ending on the same one
    heapAfter(4 * int(panes.size()));
    heapAfter(switches);
    // Two rounds measured one after the other: a pane kept alive grows the heap in both, while
    // a busy machine may leave a few more of the service's connections open at the end of one
    // round (a one-off step of tens of kilobytes, gone in the next).
    const double first = heapAfter(switches);
    const double second = heapAfter(switches);
    const double third = heapAfter(switches);
    // Takes the smaller growth of the two rounds. A one-off step of 40 KB in the first and none in
    // the second gives 0, while a pane of 2 KB kept at every switch grows both rounds by 2.2 MB
    // and gives about 2000 bytes, far above the limit.
    const double perSwitch = std::min(second - first, third - second) / switches;
    std::printf("heap in use %.0f -> %.0f -> %.0f over %d switches each: %.0f bytes a switch\n",
                first, second, third, switches, perSwitch);
    EXPECT_LT(perSwitch, 100.0); // a pane kept alive would be kilobytes
}

// Compares the cache key of the same icon before and after the pane is built again. Equal keys
// mean the new combo box received the same picture and not a fresh drawing that looks alike.
TEST_F(SettingsPageTest, EveryVisitOfAPaneReusesItsDrawnIcons) {
    // A picture drawn anew at every visit gets new scaled copies in the pixmap cache each time;
    // the same picture is found there again.
    open();
    // The box is looked up at each call, because leaving the pane replaces it.
    auto accentIcon = [this] {
        return control<QComboBox>(Preferences::accentChoice.name())->itemIcon(0).cacheKey();
    };
    const qint64 first = accentIcon();
    choose(PreferencePage::captions);
    choose(PreferencePage::appearance);
    EXPECT_EQ(accentIcon(), first);
}

#include "SettingsPageTest.moc"
