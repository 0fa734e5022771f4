#include "widgets/OuterLoop.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QThread>
#include <QTimer>

namespace parvane::OuterLoop {
namespace {

// QApplication::exec runs the first loop; any level above it is a loop inside it.
constexpr int ownLevel = 1;
// How often a loop that nothing here can close (a drag) is looked at again until it ends.
constexpr int pollMs = 10;

// Closes what runs the innermost loop: an open menu, else the topmost modal dialog when it
// runs one. A dialog in exec() is application-modal unless made otherwise before, and keeps no
// WA_DeleteOnClose while its loop runs (exec takes it and deletes the dialog after the loop);
// a sheet opened with open() is window-modal, runs no loop and is left alone, and so is one
// that would be deleted on closing: that would happen inside the loop that runs above it.
// True when something was closed.
bool closeInnermost() {
    if (QWidget* popup = QApplication::activePopupWidget()) {
        popup->close();
        return true;
    }
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!dialog || dialog->windowModality() != Qt::ApplicationModal ||
        dialog->testAttribute(Qt::WA_DeleteOnClose))
        return false;
    dialog->reject();
    return true;
}

} // namespace

bool nested() {
    return QThread::currentThread()->loopLevel() > ownLevel;
}

void run(QObject* context, std::function<void()> work) {
    if (!nested()) {
        work();
        return;
    }
    // The closed loop returns once control is back in it; the next look comes after that.
    const int wait = closeInnermost() ? 0 : pollMs;
    QTimer::singleShot(wait, context, [guard = QPointer<QObject>(context), work]() {
        if (guard)
            run(guard, work);
    });
}

} // namespace parvane::OuterLoop
