#include "widgets/SheetHost.h"

#include <QChildEvent>
#include <QCoreApplication>
#include <QLocale>
#include <QPalette>
#include <QPointer>
#include <QVariant>
#include <QWidget>

namespace parvane::SheetHost {
namespace {

constexpr char hostKey[] = "parvaneSheetHost";
constexpr char appearanceKey[] = "parvaneSheetAppearance";

// A window takes no palette, font or locale from the widget it was opened from unless it asks
// to. Every window made anywhere under a host or a window that took a host's appearance (a
// sheet of the host or of any page inside it, an alert or menu of that sheet, and so on) asks
// as it is made, so it is drawn in the host's appearance and follows its changes. The question
// is put to the parent chain when a window widget is added as a child: one filter for the whole
// program, which looks no further than the event type for everything else.
class WindowPropagation : public QObject {
public:
    using QObject::QObject;

    static void install() {
        // Guarded: the filter goes with its application, and a later one gets its own.
        static QPointer<WindowPropagation> filter;
        if (filter || !QCoreApplication::instance())
            return;
        filter = new WindowPropagation(QCoreApplication::instance());
        QCoreApplication::instance()->installEventFilter(filter);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::ChildAdded || !watched->isWidgetType())
            return false;
        auto* child = qobject_cast<QWidget*>(static_cast<QChildEvent*>(event)->child());
        if (!child)
            return false;
        // A widget is added as a child when it is made, before it has children of its own,
        // so only a window, or a part built apart and placed later (a page made before its
        // host, with the menus its controls made meanwhile), is worth the walk up the chain.
        if (child->isWindow() ? child->testAttribute(Qt::WA_WindowPropagation)
                              : child->children().isEmpty())
            return false;
        if (!underHost(static_cast<QWidget*>(watched)))
            return false;
        if (child->isWindow()) {
            child->setAttribute(Qt::WA_WindowPropagation);
            return false;
        }
        for (QWidget* window : child->findChildren<QWidget*>())
            if (window->isWindow() && !window->testAttribute(Qt::WA_WindowPropagation))
                follow(window);
        return false;
    }

private:
    static bool underHost(const QWidget* widget) {
        for (; widget; widget = widget->parentWidget())
            if (widget->property(hostKey).toBool() || widget->property(appearanceKey).toBool())
                return true;
        return false;
    }

    // A window made before its part came under the host took the program's palette then; it
    // takes its parent's now and follows its changes. A palette of its own stays.
    static void follow(QWidget* window) {
        window->setAttribute(Qt::WA_WindowPropagation);
        if (!window->testAttribute(Qt::WA_SetPalette))
            window->setPalette(QPalette());
    }
};

} // namespace

void mark(QWidget* widget) {
    if (!widget)
        return;
    widget->setProperty(hostKey, true);
    WindowPropagation::install();
}

void takeAppearance(QWidget* window, const QWidget* from) {
    if (!window || !from)
        return;
    window->setPalette(from->palette());
    window->setLocale(from->locale());
    window->setProperty(appearanceKey, true);
    WindowPropagation::install();
}

QWidget* of(QWidget* from) {
    for (QWidget* widget = from; widget; widget = widget->parentWidget())
        if (widget->property(hostKey).toBool())
            return widget;
    return from ? from->window() : nullptr;
}

void deleteWindows(QWidget* host) {
    for (QWidget* child : host->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (child->isWindow())
            delete child;
}

} // namespace parvane::SheetHost
