#include "app/ProgramQuit.h"

#include "widgets/OuterLoop.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QPointer>
#include <QWidget>
#include <algorithm>

namespace parvane {
namespace {

// How many windows lie between `widget`'s window and `top` (1 for a sheet of it); 0 when it
// does not belong to `top` or is `top` itself.
int depthUnder(const QWidget* widget, const QWidget* top) {
    int depth = 0;
    for (const QWidget* at = widget; at && at != top; at = at->parentWidget()) {
        if (at->isWindow())
            ++depth;
        if (!at->parentWidget())
            return 0;
    }
    return widget == top ? 0 : depth;
}

// The shown windows that belong to `top`, the innermost first.
QList<QPointer<QWidget>> ownWindows(const QWidget* top) {
    QList<std::pair<int, QWidget*>> found;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->isVisible())
            if (const int depth = depthUnder(widget, top); depth > 0)
                found.append({depth, widget});
    std::stable_sort(found.begin(), found.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    QList<QPointer<QWidget>> windows;
    for (const auto& [depth, widget] : found)
        windows.append(widget);
    return windows;
}

} // namespace

ProgramQuit::ProgramQuit(QWidget& window) : window_(window) {
    connect(&signals_, &TerminationSignals::requested, this, &ProgramQuit::request);
    // On the application: it sees the window's close before the window's own filters (the
    // running session's hold), and the application's quit.
    qApp->installEventFilter(this);
}

ProgramQuit::~ProgramQuit() {
    qApp->removeEventFilter(this);
}

void ProgramQuit::request() {
    OuterLoop::run(this, [this] {
        closeOwnWindows();
        closing_ = true;
        window_.close();
        closing_ = false;
    });
}

bool ProgramQuit::heldOpen() const {
    return OuterLoop::nested() || !ownWindows(&window_).isEmpty();
}

void ProgramQuit::closeOwnWindows() {
    for (const QPointer<QWidget>& window : ownWindows(&window_)) {
        if (!window || !window->isVisible())
            continue; // it went with one closed before it
        // A dialog is rejected as Escape rejects it (a question without an escape button
        // would refuse a close); any other window is closed.
        if (auto* dialog = qobject_cast<QDialog*>(window.data()))
            dialog->reject();
        else
            window->close();
    }
}

bool ProgramQuit::eventFilter(QObject* watched, QEvent* event) {
    // Every event of the program passes here: the type is looked at first.
    const QEvent::Type type = event->type();
    if (type != QEvent::Close && type != QEvent::Quit)
        return false;
    if (closing_)
        return false;
    // The window's close waits for its own windows, and the application's quit (which would
    // close every window at once, wherever it is asked) takes the same road while the window
    // is shown; once the window has closed, the quit that follows goes through.
    const bool held = type == QEvent::Close ? watched == &window_ && heldOpen()
                                            : watched == qApp && window_.isVisible();
    if (!held)
        return false;
    event->ignore();
    // From the event loop: the window takes no second close while it handles this one.
    QMetaObject::invokeMethod(this, &ProgramQuit::request, Qt::QueuedConnection);
    return true;
}

} // namespace parvane
