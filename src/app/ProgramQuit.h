#pragma once

#include "platform/TerminationSignals.h"

#include <QObject>

class QWidget;

namespace parvane {

/// How the program ends. A termination signal (`TerminationSignals`), the window's close and
/// the application's quit (a desktop session that ends) take one road: the windows that belong
/// to the program's window (its sheets, file dialogs, alerts and theirs) close first, the
/// innermost first, each as its Escape would close it; then the window closes, which a running
/// session holds until it has finished (`RunningSessionGuard`), and with it the application's
/// event loop ends. All of it happens in the application's own event loop (`OuterLoop`): a
/// dialog's loop that runs meanwhile (a question of the file dialog) is ended first, so nothing
/// that loop returns into has gone. The window itself is deleted after the loop has ended,
/// which writes the caption journals into their lesson files.
///
/// Made for the program's window before it is first shown, and kept as long as it. Main
/// thread only.
class ProgramQuit : public QObject {
    Q_OBJECT
public:
    explicit ProgramQuit(QWidget& window);
    ~ProgramQuit() override;

    /// Starts the road; asked again meanwhile, it goes it again, which changes nothing.
    void request();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    /// Whether the window has windows of its own open, or a dialog's loop runs.
    bool heldOpen() const;
    void closeOwnWindows();

    QWidget& window_;
    TerminationSignals signals_;
    bool closing_ = false; ///< the window's close is under way: it goes through
};

} // namespace parvane
