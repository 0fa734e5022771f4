#pragma once

#include <functional>

class QObject;

namespace parvane {

/// The application's own event loop, as opposed to the loops a dialog's exec(), a menu's exec()
/// or a drag runs inside it. Qt's file dialog runs such loops of its own (its replace and
/// file-not-found questions, its context menu and the confirmation of a deletion in it), and
/// while one runs, the dialog, the sheet that opened it and every window above them have
/// frames on the stack: deleting any of them then (a sign-out, a quit, a new main window)
/// frees what those frames return into. What takes windows down goes through `run`, which
/// waits until no such loop runs. Main thread only.
namespace OuterLoop {

/// Whether an event loop runs inside the application's own now.
bool nested();

/// Runs `work` in the application's own event loop with no loop running inside it: at once
/// when none runs, else once the menus and dialogs that run one have been closed (the
/// innermost first, the way Escape closes them: a question is answered no) and their loops
/// have returned. Nothing when `context` goes first.
void run(QObject* context, std::function<void()> work);

} // namespace OuterLoop

} // namespace parvane
