// The main window's periodic work, its change and activation handlers and the release-notice
// alert. Every loop checks, after each wait, that the window still exists and has not been
// torn down, so a loop of a closed window does no further work.
#include "account/AccountSession.h"
#include "app/ContentView.h"
#include "app/MainWindowPreferences.h"
#include "app/Sidebar.h"
#include "app/live/LivePage.h"
#include "audio/AudioDeviceChanges.h"
#include "audio/AudioInputs.h"
#include "language/LocalLanguageStore.h"
#include "notices/FeedbackNotices.h"
#include "notices/ReleaseNotices.h"
#include "platform/Clock.h"
#include "workspace/InterfaceText.h"
#include "workspace/Preferences.h"

#include <QCoroTask>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

namespace parvane {
namespace {

// Seconds slept after a round ends, not a fixed beat: a round whose two requests take 5 s starts
// the next one 65 s after it began.
constexpr double noticesPeriod = 60;
constexpr double accountPeriod = 10;
constexpr double microphonePeriod = 300;

// The null test comes first, so a deleted view is settled without touching it. The token is the
// coroutine's own copy and can still be read once the view has gone.
bool ended(const QPointer<ContentView>& view, const CancellationToken& cancel) {
    return !view || cancel.isCancelled();
}

} // namespace

void ContentView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Qt sends a show event each time the window is shown again, for example after it was hidden.
    // The flag keeps a second set of loops from starting beside the first.
    if (!tasksStarted_) {
        tasksStarted_ = true;
        startTasks();
    }
}

// Starts four coroutines that run side by side on the event loop. Their lambdas capture nothing
// and take what they need as parameters: a parameter is copied into the coroutine's frame, while a
// capture would live in the temporary lambda, which is gone after the first suspension.
void ContentView::startTasks() {
    const QPointer<ContentView> self(this);
    const CancellationToken cancel = lifetime_.token();

    // Notices: work, then sleep 60 s.
    [](QPointer<ContentView> self, CancellationToken cancel) -> QCoro::Task<> {
        while (!ended(self, cancel)) {
            ReleaseNotices* release = self->releaseNotices_;
            co_await release->check();
            // The window may have closed during the wait, and the next lines read members through
            // self, so the test must be repeated after each co_await.
            if (ended(self, cancel))
                co_return;
            FeedbackNotices* feedback = self->feedbackNotices_;
            // The token is read again in each round, so a sign-in or sign-out is taken up by the
            // next refresh without restarting the loop.
            co_await feedback->refresh(self->account_.token());
            if (ended(self, cancel))
                co_return;
            co_await sleepSeconds(noticesPeriod);
        }
    }(self, cancel);

    // The on-device language lists, then the engine's pair when no session holds it.
    [](QPointer<ContentView> self, CancellationToken cancel) -> QCoro::Task<> {
        // The load may outlast the window; the store is shared, so it finishes either way and only
        // the step that touches the view is skipped.
        co_await LocalLanguageStore::shared().load();
        if (!ended(self, cancel))
            self->restorePairAfterLanguageLoad();
    }(self, cancel);

    // The account: sleep 10 s, then refresh.
    [](QPointer<ContentView> self, QPointer<AccountSession> account,
       CancellationToken cancel) -> QCoro::Task<> {
        while (!ended(self, cancel)) {
            co_await sleepSeconds(accountPeriod);
            // The account has its own guarded pointer because it is tested apart from the view:
            // either one going away ends the loop before refresh() is called.
            if (ended(self, cancel) || !account)
                co_return;
            co_await account->refresh();
        }
    }(self, QPointer<AccountSession>(&account_), cancel);

    // Microphones: list once, watch device changes for as long as the window lives.
    setDevices(AudioInputs::microphones());
    // The callback can arrive after the view has been deleted, hence the guarded pointer. A view
    // that still exists but is torn down is turned away in listMicrophonesFromWatcher().
    deviceWatcher_ = std::make_unique<AudioDeviceChanges>([self] {
        if (self)
            self->listMicrophonesFromWatcher();
    });
    [](QPointer<ContentView> self, CancellationToken cancel) -> QCoro::Task<> {
        // This loop lists nothing; it only waits for the window's end, which it notices on waking,
        // so up to 300 s later. The watcher is then stopped if the view still exists.
        while (!ended(self, cancel))
            co_await sleepSeconds(microphonePeriod);
        if (self && self->deviceWatcher_)
            self->deviceWatcher_->stop();
    }(self, cancel);
}

// The load finishes at an unknown moment, so a session may have been started, or be about to
// start, by then. Its language pair must not change under it, and a paused session counts as one
// too.
void ContentView::restorePairAfterLanguageLoad() {
    if (startPending() || model().busy() || model().paused() || !livePage_)
        return;
    livePage_->restoreLanguagePair(MainWindowPreferences::translationEngine());
}

// Stores the list before passing it on, so a handler of devicesChanged already reads the new
// devices_. The signal is sent even for an equal list; callers that care compare first.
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
    // A device notice need not mean a different microphone list, since an output may have changed.
    // Comparing spares the live page and the signal's receivers a needless update.
    if (listed != devices_)
        setDevices(listed);
}

void ContentView::applicationBecameActive() {
    if (tornDown_)
        return;
    // Read once so that both tests below agree. While a session is busy neither the lesson store
    // is reloaded nor the account refreshed; the notices and the microphones are brought up to
    // date regardless.
    const bool busy = model().busy();
    if (!busy && (page_ == Page::history || page_ == Page::summaries))
        model().store().reload();
    // One-shot work that belongs to the objects it calls, not to this window.
    if (!busy && account_.user())
        [](QPointer<AccountSession> account) -> QCoro::Task<> {
            if (account)
                co_await account->refreshIfStale();
        }(QPointer<AccountSession>(&account_));
    [](ReleaseNotices* release) -> QCoro::Task<> { co_await release->check(); }(releaseNotices_);
    [](FeedbackNotices* feedback, std::optional<QString> token) -> QCoro::Task<> {
        co_await feedback->refresh(std::move(token));
    }(feedbackNotices_, account_.token());

    setDevices(AudioInputs::microphones());
}

// Swaps the language pair along with the engine. Going from "professional" to "local", the codes
// in use are first written under the keys of "professional", then the live page restores the pair
// of "local". The order matters: restoring first would overwrite the codes that are to be kept for
// the old engine.
void ContentView::engineChanged() {
    using namespace MainWindowPreferences;
    const QString engine = translationEngine();
    if (engine == engine_)
        return;
    const QString old = engine_;
    engine_ = engine;
    model().setError(QString());
    // One store object serves both writes, so the source and the target of the old pair go to the
    // same place.
    Defaults defaults = store();
    // An engine without a key of its own for this side gives no value, and nothing is kept for it.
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
    // A reference, so the assignment below updates the member of the side that changed; the other
    // side's remembered code stays as it was.
    QString& seen = source ? sourceCode_ : targetCode_;
    if (code == seen)
        return;
    seen = code;
    // An error shown while idle may concern the old choice and is cleared. During a session, or
    // while one is starting, the message is left standing.
    if (!model().busy() && !startPending())
        model().setError(QString());
    const QString engine = translationEngine();
    const std::optional<TextPreference> kept =
        source ? Preferences::pairSource(engine) : Preferences::pairTarget(engine);
    // Keeps the code for the current engine as soon as it changes, so a later switch away and back
    // can bring it back.
    if (kept)
        Preferences::write(store(), *kept, code);
}

// Compares raw values, so a notice that leaves the language as it was costs no rebuild. After a
// real change the window is rebuilt first, and the parts outside it, the desktop panel and an open
// alert, are renewed afterwards.
void ContentView::interfaceLanguageChanged() {
    const QString language = rawValue(MainWindowPreferences::interfaceLanguage());
    if (language == interfaceLanguage_)
        return;
    interfaceLanguage_ = language;
    rebuildForLanguage();
    applyAppearance();
    // Language names are relabelled in the new language; the load is not tied to the window.
    []() -> QCoro::Task<> { co_await LocalLanguageStore::shared().load(); }();
    if (desktopPanel_.visible() && livePage_) {
        // An open panel is closed and opened again to take up the new language; a hidden one is
        // left hidden.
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
        model().store().reload();
}

// Brings the alert in line with the current state, so it can be called after any change: it opens
// a missing alert, leaves an open one alone, or takes it away when a session is busy or starting.
void ContentView::updateReleaseAlert() {
    if (tornDown_)
        return;
    const bool wanted = releaseNotices_->present() && !model().busy() && !startPending();
    if (!wanted) {
        // Taken away by the window (a session began): not a dismissal by the user.
        if (releaseAlert_) {
            // Cutting the connection first keeps the finished handler from running, which would
            // call dismiss() and count the notice as seen. Left undismissed, it can be shown again
            // after the session.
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
    QPushButton* gotIt = alert->addButton(A(QStringLiteral("知道了"), QStringLiteral("Got it")),
                                          QMessageBox::RejectRole);
    alert->setDefaultButton(gotIt);
    // Escape and the title bar's close button now act as this button, so each way out ends in
    // finished.
    alert->setEscapeButton(gotIt);
    connect(alert, &QMessageBox::finished, this, [this, alert] {
        // Cleared before dismiss(), so an update that follows from it does not meet the finished
        // alert. The comparison protects a newer alert that may have taken its place.
        if (releaseAlert_ == alert)
            releaseAlert_ = nullptr;
        alert->deleteLater();
        releaseNotices_->dismiss();
    });
    releaseAlert_ = alert;
    // open() returns at once, unlike exec(), so no nested event loop runs here and the answer
    // arrives through finished.
    alert->open();
}

} // namespace parvane
