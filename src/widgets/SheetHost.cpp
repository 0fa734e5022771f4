#include "widgets/SheetHost.h"

#include <QChildEvent>
#include <QLocale>
#include <QVariant>
#include <QWidget>

namespace parvane::SheetHost {
namespace {

constexpr char property[] = "parvaneSheetHost";

// A window takes no palette, font or locale from the widget it was opened from unless it asks
// to. Every window made under the host (a sheet, and an alert or menu of that sheet, and so on)
// asks as it is made, so it is drawn in the host's appearance and follows its changes.
class WindowPropagation : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::ChildAdded) {
            auto* child = qobject_cast<QWidget*>(static_cast<QChildEvent*>(event)->child());
            if (child && child->isWindow() && !child->testAttribute(Qt::WA_WindowPropagation)) {
                child->setAttribute(Qt::WA_WindowPropagation);
                child->installEventFilter(this);
            }
        }
        return false;
    }
};

} // namespace

void mark(QWidget* widget) {
    if (!widget)
        return;
    widget->setProperty(property, true);
    widget->installEventFilter(new WindowPropagation(widget));
}

void takeAppearance(QWidget* window, const QWidget* from) {
    if (!window || !from)
        return;
    window->setPalette(from->palette());
    window->setLocale(from->locale());
    window->installEventFilter(new WindowPropagation(window));
}

QWidget* of(QWidget* from) {
    for (QWidget* widget = from; widget; widget = widget->parentWidget())
        if (widget->property(property).toBool())
            return widget;
    return from ? from->window() : nullptr;
}

} // namespace parvane::SheetHost
