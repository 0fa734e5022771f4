#include "app/ContentView.h"

#include "account/AccountSession.h"
#include "app/MainWindowPreferences.h"
#include "app/Sidebar.h"
#include "app/WindowPalette.h"
#include "app/live/LivePage.h"
#include "audio/AudioDeviceChanges.h"
#include "audio/AudioInputs.h"
#include "language/LocalLanguageStore.h"
#include "notices/FeedbackNotices.h"
#include "notices/ReleaseNotices.h"
#include "notices/views/UpdateWindow.h"
#include "pages/history/HistoryPage.h"
#include "pages/settings/SettingsPage.h"
#include "pages/summaries/SummaryArchivePage.h"
#include "pages/timetable/TimetablePage.h"
#include "pages/words/WordsPage.h"
#include "platform/Clock.h"
#include "platform/DetachedTask.h"
#include "records/SchoolCalendar.h"
#include "widgets/LanguageChangeRelay.h"
#include "widgets/SheetHost.h"
#include "workspace/AccountWorkspace.h"
#include "workspace/InterfaceText.h"
#include "workspace/Preferences.h"

#include <QApplication>
#include <QCoroTask>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>

namespace parvane {

ContentView::ContentView(AccountSession& account, QWidget* parent, ContentNotices notices)
    : QWidget(parent), account_(account),
      releaseNotices_(notices.release ? notices.release : &ReleaseNotices::shared()),
      feedbackNotices_(notices.feedback ? notices.feedback : &FeedbackNotices::shared()) {
    setObjectName(QStringLiteral("contentView"));
    setMinimumSize(780, 560);
    // Every sheet, panel and file dialog opened from this window belongs to it.
    SheetHost::mark(this);
    engine_ = MainWindowPreferences::translationEngine();
    sourceCode_ = MainWindowPreferences::sourceCode();
    targetCode_ = MainWindowPreferences::targetCode();
    interfaceLanguage_ = rawValue(MainWindowPreferences::interfaceLanguage());

    // The model loads the records now, before the window first draws.
    CaptionModel& captions = model();
    livePage_ = new LivePage(captions, account_, desktopPanel_);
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
    // A sign-out waiting for the session: it is stopped as the stop control does.
    connect(&account_, &AccountSession::interpretationStopRequested, this, [this] {
        if (tornDown_ || !livePage_)
            return;
        livePage_->session().stopSession();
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
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (child->isWindow())
            delete child;
    delete releaseAlert_;
    delete livePage_;
    livePage_ = nullptr;
    delete pages_;
    pages_ = nullptr;
    delete sidebar_;
    sidebar_ = nullptr;
}

void ContentView::teardown() {
    if (tornDown_)
        return;
    tornDown_ = true;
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
    // The pages built so far; a page joins the sidebar by being added here and in makePage.
    return {Page::live,      Page::history, Page::summaries,
            Page::timetable, Page::words,   Page::settings};
}

QWidget* ContentView::makePage(Page page) {
    switch (page) {
    case Page::live:
        return livePage_;
    case Page::history: {
        HistoryContext context;
        context.model = &model();
        context.store = MainWindowPreferences::store();
        context.pending = [this] { return professionalPending(); };
        context.starting = [this] { return professionalStarting(); };
        context.continueFromHistory = [this](const Lesson& lesson) {
            return livePage_ && livePage_->session().continueFromHistory(lesson);
        };
        context.accent = [this] { return accent(); };
        context.dark = [this] { return darkScheme(); };
        auto* history = new HistoryPage(context);
        connect(livePage_, &LivePage::sessionStateChanged, history, &HistoryPage::refreshControls);
        return history;
    }
    case Page::timetable: {
        auto* timetable = new TimetablePage(MainWindowPreferences::store(),
                                            [this] { return professionalPending(); });
        timetable->setAccent(accent());
        connect(livePage_, &LivePage::sessionStateChanged, timetable,
                &TimetablePage::refreshControls);
        return timetable;
    }
    case Page::settings: {
        auto* settings =
            new SettingsPage(MainWindowPreferences::store(), model(), account_, desktopPanel_);
        settings->setSession(sessionFlags());
        return settings;
    }
    case Page::summaries: {
        auto* summaries = new SummaryArchivePage(
            model().store(), [this](const Lesson& lesson) { showOriginal(lesson); });
        summaries->setAccent(accent());
        return summaries;
    }
    case Page::words:
        return new WordsPage();
    }
    return nullptr;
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
    pages_ = new QStackedWidget(this);
    row->addWidget(sidebar_);
    row->addWidget(divider);
    row->addWidget(pages_, 1);
    showPage(page_);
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

void ContentView::showPage(Page page) {
    // The words and summaries pages start fresh each time they are selected.
    if (QWidget* stale = pageWidgets_.value(page);
        stale && (page == Page::words || page == Page::summaries)) {
        pageWidgets_.remove(page);
        pages_->removeWidget(stale);
        stale->deleteLater();
    }
    QWidget* widget = pageWidgets_.value(page);
    if (!widget) {
        widget = makePage(page);
        if (!widget)
            return;
        pageWidgets_.insert(page, widget);
        pages_->addWidget(widget);
    }
    pages_->setCurrentWidget(widget);
}

QWidget* ContentView::currentPageWidget() const {
    return pages_ ? pages_->currentWidget() : nullptr;
}

void ContentView::setPage(Page page) {
    if (!availablePages().contains(page) || page == page_)
        return;
    page_ = page;
    // The records are reloaded before the page comes up, so that a fresh summaries page
    // selects the newest summary.
    pageSwitched(page);
    showPage(page);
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

// Closing the window (and quitting, which asks the window to close) during a session stops the
// session as the stop control does, and the window closes once the run has finished its last
// sentence: a professional session sends its finish, drains and closes its relay connection
// normally, with the last caption filed. The window stays on screen meanwhile, showing that it
// finishes; a hidden window would neither end the program when it closes nor hold a quit.
bool ContentView::closeAfterSession() {
    if (!model().busy() && !startPending())
        return false;
    closeWhenStopped_ = true;
    if (livePage_)
        livePage_->cancelPendingStart();
    model().stop();
    desktopPanel_.hide();
    return true;
}

bool ContentView::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Close && watched == window() && !tornDown_ &&
        closeAfterSession()) {
        event->ignore();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void ContentView::modelChanged() {
    if (tornDown_)
        return;
    if (closeWhenStopped_ && !model().busy() && !startPending()) {
        closeWhenStopped_ = false;
        QMetaObject::invokeMethod(window(), &QWidget::close, Qt::QueuedConnection);
    }
    // While an interpretation runs a failed verification (or a sign-out) waits for it to end.
    // Clearing the flag lets that go ahead, which deletes this view with the model and the
    // session: it is left to after the change that brought it here has been told to everyone,
    // and done then only if nothing started meanwhile.
    if (model().busy() || startPending())
        account_.setInterpretationRunning(true);
    else if (account_.interpretationRunning())
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (!tornDown_ && !model().busy() && !startPending())
                    account_.setInterpretationRunning(false);
            },
            Qt::QueuedConnection);
    if (auto* settings = qobject_cast<SettingsPage*>(pageWidgets_.value(Page::settings)))
        settings->setSession(sessionFlags());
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
    window()->installEventFilter(this);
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
    if (auto* history = qobject_cast<HistoryPage*>(pageWidgets_.value(Page::history)))
        history->showOriginal(lesson);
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
    if (releaseAlert_) {
        releaseAlert_->setText(releaseNotices_->title());
        releaseAlert_->setInformativeText(releaseNotices_->message());
    }
}

void ContentView::pageSwitched(Page page) {
    if (!model().busy() && (page == Page::history || page == Page::summaries))
        model().store().reloadInBackground();
}

void ContentView::updateReleaseAlert() {
    if (tornDown_)
        return;
    const bool wanted = releaseNotices_->present() && !model().busy() && !startPending();
    if (!wanted) {
        // Taken away by the window (a session began): not a dismissal by the user.
        if (releaseAlert_) {
            disconnect(releaseAlert_, nullptr, this, nullptr);
            releaseAlert_->deleteLater();
            releaseAlert_ = nullptr;
        }
        return;
    }
    if (releaseAlert_)
        return;
    auto* alert = new QMessageBox(this);
    alert->setObjectName(QStringLiteral("releaseAlert"));
    alert->setWindowTitle(LL(QStringLiteral("Parvane")));
    alert->setIcon(QMessageBox::Information);
    alert->setTextFormat(Qt::PlainText);
    alert->setText(releaseNotices_->title());
    alert->setInformativeText(releaseNotices_->message());
    // Service text is shown as it stands, never as markup.
    if (auto* informative = alert->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
        informative->setTextFormat(Qt::PlainText);
    QPushButton* update = nullptr;
    if (releaseNotices_->hasUpdate()) {
        update = alert->addButton(A(QStringLiteral("查看并更新"), QStringLiteral("View update")),
                                  QMessageBox::AcceptRole);
        update->setObjectName(QStringLiteral("releaseAlertUpdate"));
    }
    QPushButton* gotIt = alert->addButton(A(QStringLiteral("知道了"), QStringLiteral("Got it")),
                                          QMessageBox::RejectRole);
    alert->setDefaultButton(update ? update : gotIt);
    alert->setEscapeButton(gotIt);
    connect(alert, &QMessageBox::finished, this, [this, alert, update] {
        if (releaseAlert_ == alert)
            releaseAlert_ = nullptr;
        alert->deleteLater();
        releaseNotices_->dismiss();
        if (update && alert->clickedButton() == update)
            UpdateWindow::checkForUpdates(this);
    });
    releaseAlert_ = alert;
    alert->open();
}

} // namespace parvane
