#pragma once

#include <QObject>

namespace parvane {

class ContentView;

/// What the main window does while an interpretation runs, beyond showing it.
///
/// It tells the account session while an interpretation runs, so that a failed verification or
/// a sign-out waits for it to end, and a sign-out that waits stops the session as the stop
/// control does. Closing the window (and quitting, which asks the window to close) during a
/// session stops the session the same way, and the window closes once the run has finished its
/// last sentence: a professional session sends its finish, drains and closes its relay
/// connection normally, with the last caption filed. The window stays on screen meanwhile,
/// showing that it finishes; a hidden window would neither end the program when it closes nor
/// hold a quit.
///
/// Made by the main window once its live page exists, told of every change of its session,
/// and let go first at its teardown, so nothing is held from then on. Main thread only.
class RunningSessionGuard : public QObject {
    Q_OBJECT
public:
    explicit RunningSessionGuard(ContentView& view);

    /// Holds the close of `window`, the top-level window the view is shown in.
    void watch(QWidget* window);
    /// The session changed: a window closed during the session closes once it has stopped,
    /// and the account session hears whether an interpretation runs.
    void sessionChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    /// A start of the live page is pending or a run is going.
    bool running() const;
    /// Stops a running session for a close that waits for it; false when none runs.
    bool closeAfterSession();

    ContentView& view_;
    bool closeWhenStopped_ = false; ///< the window was closed during a session
};

} // namespace parvane
