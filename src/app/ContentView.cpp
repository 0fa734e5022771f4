#include "app/ContentView.h"

#include "account/AccountSession.h"
#include "app/MainWindowPreferences.h"
#include "app/PageStack.h"
#include "app/RunningSessionGuard.h"
#include "app/Sidebar.h"
#include "app/WindowPalette.h"
#include "app/live/LivePage.h"
#include "audio/AudioDeviceChanges.h"
#include "audio/AudioInputs.h"
#include "language/LocalLanguageStore.h"
#include "notices/FeedbackNotices.h"
#include "notices/ReleaseNotices.h"
#include "notices/views/ReleaseAlert.h"
#include "platform/Clock.h"
#include "platform/DetachedTask.h"
#include "records/SchoolCalendar.h"
#include "widgets/LanguageChangeRelay.h"
#include "widgets/PickerAccessible.h"
#include "widgets/Popups.h"
#include "widgets/SheetHost.h"
#include "workspace/AccountWorkspace.h"
#include "workspace/InterfaceText.h"
#include "workspace/Preferences.h"

#include <QApplication>
#include <QCoroTask>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>

namespace parvane {

ContentView::ContentView(AccountSession& account, QWidget* parent, ContentNotices notices)
    : QWidget(parent), account_(account),
      releaseNotices_(notices.release ? notices.release : &ReleaseNotices::shared()),
      feedbackNotices_(notices.feedback ? notices.feedback : &FeedbackNotices::shared()) {
    setObjectName(QStringLiteral("contentView"));
    setMinimumSize(780, 560);
    // Every sheet, panel and file dialog opened from this window belongs to it.
    SheetHost::mark(this);
    // Its pickers, and those of what it opens, show their lists to assistive technology only
    // while they are open.
    PickerAccessible::install();
    releaseAlert_ = new ReleaseAlert(*releaseNotices_, this);
    engine_ = MainWindowPreferences::translationEngine();
    sourceCode_ = MainWindowPreferences::sourceCode();
    targetCode_ = MainWindowPreferences::targetCode();
    interfaceLanguage_ = rawValue(MainWindowPreferences::interfaceLanguage());

    // The model loads the records now, before the window first draws.
    CaptionModel& captions = model();
    livePage_ = new LivePage(captions, account_, desktopPanel_);
    sessionGuard_ = std::make_unique<RunningSessionGuard>(*this);
    // The appearance comes first: the sidebar and the first page take their colours from the
    // palette they are made in.
    applyAppearance();
    buildShell();

    connect(&captions, &CaptionFeed::changed, this, &ContentView::modelChanged);
    connect(livePage_, &LivePage::sessionStateChanged, this, &ContentView::modelChanged);
    connect(livePage_, &LivePage::showLiveRequested, this, [this] { setPage(Page::live); });
    connect(MainWindowPreferences::store().notifier(), &DefaultsNotifier::changed, this,
            &ContentView::preferenceChanged);
    // A new interface language reaches every window, this one included, as a LanguageChange.
    new LanguageChangeRelay(MainWindowPreferences::store(), this);
    connect(releaseNotices_, &ReleaseNotices::statusChanged, this, [this] {
        if (sidebar_)
            sidebar_->refresh();
    });
    connect(releaseNotices_, &ReleaseNotices::presentChanged, this,
            &ContentView::updateReleaseAlert);
    connect(&account_, &AccountSession::userChanged, this, [this] {
        if (sidebar_)
            sidebar_->refresh();
    });
    connect(qApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) {
                if (state == Qt::ApplicationActive)
                    applicationBecameActive();
            });
}

ContentView::~ContentView() {
    teardown();
    // The pages and the sidebar read the model and the panel, which are members: they go
    // first, and nothing the model says while it goes reaches this view.
    disconnect(&model(), nullptr, this, nullptr);
    // The open sheets first, while what they show and call back into is still here: a
    // summary being made ends quietly, without saving.
    SheetHost::deleteWindows(this);
    delete releaseAlert_->alert();
    // The live page is let go before it is deleted: as it leaves the page area another page
    // comes up and asks about the session, which must then find no live page, not one half gone.
    LivePage* live = livePage_;
    livePage_ = nullptr;
    delete live;
    delete pages_;
    pages_ = nullptr;
    delete sidebar_;
    sidebar_ = nullptr;
}

void ContentView::teardown() {
    if (tornDown_)
        return;
    tornDown_ = true;
    // Nothing is held for the session from now on.
    sessionGuard_.reset();
    lifetime_.cancel();
    if (deviceWatcher_)
        deviceWatcher_->stop();
    if (livePage_)
        livePage_->cancelPendingStart();
    model().stop();
    desktopPanel_.hide();
    account_.setInterpretationRunning(false);
}

QList<Page> ContentView::availablePages() {
    // The pages built so far; a page joins the sidebar by being added here and in
    // PageStack::makePage.
    return {Page::live,      Page::history, Page::summaries,
            Page::timetable, Page::words,   Page::settings};
}

void ContentView::buildShell() {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    sidebar_ = new Sidebar(*this, this);
    auto* divider = new QFrame(this);
    divider->setObjectName(QStringLiteral("sidebarDivider"));
    divider->setFrameShape(QFrame::VLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setForegroundRole(QPalette::Mid);
    pages_ = new PageStack(*this, this);
    row->addWidget(sidebar_);
    row->addWidget(divider);
    row->addWidget(pages_, 1);
    pages_->showPage(page_);
}

void ContentView::rebuildForLanguage() {
    setLocale(parvane::locale(MainWindowPreferences::interfaceLanguage()));
    // The sidebar is made again in the new language; the pages stay, with their state, and
    // relabel themselves on the LanguageChange event.
    rebuildSidebar();
}

void ContentView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        interfaceLanguageChanged();
}

void ContentView::rebuildSidebar() {
    auto* layout = static_cast<QHBoxLayout*>(this->layout());
    Sidebar* old = sidebar_;
    sidebar_ = new Sidebar(*this, this);
    layout->replaceWidget(old, sidebar_);
    delete old;
    sidebar_->show(); // a child made after its parent was shown starts hidden
}

QWidget* ContentView::currentPageWidget() const {
    return pages_ ? pages_->currentWidget() : nullptr;
}

void ContentView::setPage(Page page) {
    if (!availablePages().contains(page) || page == page_)
        return;
    page_ = page;
    // What the page left open (a row's menu, a picker's list) goes with it.
    closePopupsOf(window());
    // The records are reloaded before the page comes up, so that a fresh summaries page
    // selects the newest summary.
    pageSwitched(page);
    pages_->showPage(page);
    if (sidebar_)
        sidebar_->refresh();
    emit pageChanged(page);
}

SessionFlags ContentView::sessionFlags() {
    SessionFlags flags;
    flags.pending = livePage_ && livePage_->session().pending();
    flags.localPending = livePage_ && livePage_->session().localPending();
    flags.busy = model().busy();
    flags.paused = model().paused();
    return flags;
}

bool ContentView::startPending() const {
    return livePage_ && livePage_->startPending();
}

bool ContentView::professionalPending() const {
    return livePage_ && livePage_->session().pending();
}

bool ContentView::professionalStarting() const {
    // The start flag stays set for the whole run; the start is over once the run listens.
    if (!professionalPending())
        return false;
    const CaptionModel* model = livePage_->session().model();
    return model && model->busy() && !model->listening();
}

bool ContentView::darkScheme() const {
    const std::optional<ColorScheme> forced = scheme(MainWindowPreferences::theme());
    return forced ? *forced == ColorScheme::dark : systemIsDark();
}

QColor ContentView::accent() const {
    return color(MainWindowPreferences::accentChoice(), darkScheme());
}

void ContentView::applyAppearance() {
    setLocale(parvane::locale(MainWindowPreferences::interfaceLanguage()));
    const QColor tint = accent();
    setPalette(windowPalette(scheme(MainWindowPreferences::theme()), tint));
    setAutoFillBackground(true);
    if (livePage_)
        livePage_->setAccent(tint);
    if (sidebar_)
        sidebar_->refresh();
}

void ContentView::preferenceChanged(const QString& key) {
    if (Preferences::translationEngine.is(key))
        engineChanged();
    else if (Preferences::sourceLanguage.is(key))
        languageCodeChanged(true);
    else if (Preferences::targetLanguage.is(key))
        languageCodeChanged(false);
    else if (Preferences::accentChoice.is(key)) {
        applyAppearance(); // which refreshes the sidebar's accent
    } else if (Preferences::captionTheme.is(key)) {
        applyAppearance();
        rebuildSidebar(); // its colours are those of the palette it was made with
    } else if ((Preferences::sidebarCollapsed.is(key) || Preferences::sidebarOpacity.is(key)) &&
               sidebar_)
        sidebar_->refresh();
}

void ContentView::modelChanged() {
    if (tornDown_)
        return;
    sessionGuard_->sessionChanged();
    pages_->sessionChanged();
    if (sidebar_)
        sidebar_->refresh();
    updateReleaseAlert();
}

QMap<Date, QList<Lesson>> ContentView::lessonsByDay(const QList<Lesson>& lessons) {
    QMap<Date, QList<Lesson>> days;
    for (const Lesson& lesson : lessons)
        days[SchoolCalendar::startOfDay(lesson.date)].append(lesson);
    return days;
}

namespace {

constexpr double noticesPeriod = 60;
constexpr double accountPeriod = 10;
constexpr double microphonePeriod = 300;

bool ended(const QPointer<ContentView>& view, const CancellationToken& cancel) {
    return !view || cancel.isCancelled();
}

} // namespace

void ContentView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    sessionGuard_->watch(window());
    if (!tasksStarted_) {
        tasksStarted_ = true;
        startTasks();
    }
}

void ContentView::startTasks() {
    const QPointer<ContentView> self(this);
    const CancellationToken cancel = lifetime_.token();

    // Notices: work, then sleep 60 s.
    [](QPointer<ContentView> self, CancellationToken cancel) -> DetachedTask {
        while (!ended(self, cancel)) {
            ReleaseNotices* release = self->releaseNotices_;
            co_await release->check();
            if (ended(self, cancel))
                co_return;
            FeedbackNotices* feedback = self->feedbackNotices_;
            co_await feedback->refresh(self->account_.token());
            if (ended(self, cancel))
                co_return;
            co_await sleepSeconds(noticesPeriod);
        }
    }(self, cancel);

    // The on-device language lists, then the engine's pair when no session holds it.
    [](QPointer<ContentView> self, CancellationToken cancel) -> DetachedTask {
        co_await LocalLanguageStore::shared().load();
        if (!ended(self, cancel))
            self->restorePairAfterLanguageLoad();
    }(self, cancel);

    // The account: sleep 10 s, then refresh.
    [](QPointer<ContentView> self, QPointer<AccountSession> account,
       CancellationToken cancel) -> DetachedTask {
        while (!ended(self, cancel)) {
            co_await sleepSeconds(accountPeriod);
            if (ended(self, cancel) || !account)
                co_return;
            co_await account->refresh();
        }
    }(self, QPointer<AccountSession>(&account_), cancel);

    // Microphones: list once, watch device changes for as long as the window lives.
    setDevices(AudioInputs::microphones());
    deviceWatcher_ = std::make_unique<AudioDeviceChanges>([self] {
        if (self)
            self->listMicrophonesFromWatcher();
    });
    [](QPointer<ContentView> self, CancellationToken cancel) -> DetachedTask {
        while (!ended(self, cancel))
            co_await sleepSeconds(microphonePeriod);
        if (self && self->deviceWatcher_)
            self->deviceWatcher_->stop();
    }(self, cancel);
}

void ContentView::restorePairAfterLanguageLoad() {
    if (startPending() || model().busy() || model().paused() || !livePage_)
        return;
    livePage_->restoreLanguagePair(MainWindowPreferences::translationEngine());
}

void ContentView::setDevices(const QList<AudioInputDevice>& devices) {
    devices_ = devices;
    if (livePage_)
        livePage_->setDevices(devices_);
    emit devicesChanged();
}

void ContentView::listMicrophonesFromWatcher() {
    if (tornDown_)
        return;
    const QList<AudioInputDevice> listed = AudioInputs::microphones();
    if (listed != devices_)
        setDevices(listed);
}

void ContentView::showOriginal(const Lesson& lesson) {
    setPage(Page::history);
    pages_->showOriginal(lesson);
}

void ContentView::applicationBecameActive() {
    if (tornDown_)
        return;
    const bool busy = model().busy();
    if (!busy && (page_ == Page::history || page_ == Page::summaries))
        model().store().reloadInBackground();
    // One-shot work that belongs to the objects it calls, not to this window.
    if (!busy && account_.user())
        [](QPointer<AccountSession> account) -> DetachedTask {
            if (account)
                co_await account->refreshIfStale();
        }(QPointer<AccountSession>(&account_));
    [](ReleaseNotices* release) -> DetachedTask { co_await release->check(); }(releaseNotices_);
    [](FeedbackNotices* feedback, std::optional<QString> token) -> DetachedTask {
        co_await feedback->refresh(std::move(token));
    }(feedbackNotices_, account_.token());

    setDevices(AudioInputs::microphones());
}

void ContentView::engineChanged() {
    using namespace MainWindowPreferences;
    const QString engine = translationEngine();
    if (engine == engine_)
        return;
    const QString old = engine_;
    engine_ = engine;
    model().setError(QString());
    Defaults defaults = store();
    if (const std::optional<TextPreference> kept = Preferences::pairSource(old))
        Preferences::write(defaults, *kept, sourceCode());
    if (const std::optional<TextPreference> kept = Preferences::pairTarget(old))
        Preferences::write(defaults, *kept, targetCode());
    if (livePage_)
        livePage_->restoreLanguagePair(engine);
}

void ContentView::languageCodeChanged(bool source) {
    using namespace MainWindowPreferences;
    const QString code = source ? sourceCode() : targetCode();
    QString& seen = source ? sourceCode_ : targetCode_;
    if (code == seen)
        return;
    seen = code;
    if (!model().busy() && !startPending())
        model().setError(QString());
    const QString engine = translationEngine();
    const std::optional<TextPreference> kept =
        source ? Preferences::pairSource(engine) : Preferences::pairTarget(engine);
    if (kept)
        Preferences::write(store(), *kept, code);
}

void ContentView::interfaceLanguageChanged() {
    const QString language = rawValue(MainWindowPreferences::interfaceLanguage());
    if (language == interfaceLanguage_)
        return;
    interfaceLanguage_ = language;
    rebuildForLanguage();
    applyAppearance();
    // Language names are relabelled in the new language; the load is not tied to the window.
    []() -> DetachedTask { co_await LocalLanguageStore::shared().load(); }();
    if (desktopPanel_.visible() && livePage_) {
        desktopPanel_.hide();
        livePage_->openDesktopPanel();
    }
    releaseAlert_->relabel();
}

void ContentView::pageSwitched(Page page) {
    if (!model().busy() && (page == Page::history || page == Page::summaries))
        model().store().reloadInBackground();
}

QMessageBox* ContentView::releaseAlert() const {
    return releaseAlert_->alert();
}

void ContentView::updateReleaseAlert() {
    if (tornDown_)
        return;
    releaseAlert_->update(releaseNotices_->present() && !model().busy() && !startPending());
}

} // namespace parvane
