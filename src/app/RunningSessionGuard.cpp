#include "app/RunningSessionGuard.h"

#include "account/AccountSession.h"
#include "app/ContentView.h"
#include "app/live/LivePage.h"
#include "engine/CaptionModel.h"
#include "engine/LiveSession.h"

#include <QEvent>

namespace parvane {

RunningSessionGuard::RunningSessionGuard(ContentView& view) : view_(view) {
    // A sign-out waiting for the session: it is stopped as the stop control does.
    connect(&view_.account(), &AccountSession::interpretationStopRequested, this, [this] {
        if (LivePage* live = view_.livePage())
            live->session().stopSession();
    });
}

void RunningSessionGuard::watch(QWidget* window) {
    window->installEventFilter(this);
}

bool RunningSessionGuard::running() const {
    return view_.model().busy() || view_.startPending();
}

bool RunningSessionGuard::closeAfterSession() {
    if (!running())
        return false;
    closeWhenStopped_ = true;
    if (LivePage* live = view_.livePage())
        live->cancelPendingStart();
    view_.model().stop();
    view_.desktopPanel().hide();
    return true;
}

bool RunningSessionGuard::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Close && watched == view_.window() && closeAfterSession()) {
        event->ignore();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void RunningSessionGuard::sessionChanged() {
    if (closeWhenStopped_ && !running()) {
        closeWhenStopped_ = false;
        QMetaObject::invokeMethod(view_.window(), &QWidget::close, Qt::QueuedConnection);
    }
    // While an interpretation runs a failed verification (or a sign-out) waits for it to end.
    // Clearing the flag lets that go ahead, which deletes the window with the model and the
    // session: it is left to after the change that brought it here has been told to everyone,
    // and done then only if nothing started meanwhile.
    AccountSession& account = view_.account();
    if (running())
        account.setInterpretationRunning(true);
    else if (account.interpretationRunning())
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (!running())
                    view_.account().setInterpretationRunning(false);
            },
            Qt::QueuedConnection);
}

} // namespace parvane
