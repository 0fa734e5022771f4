#include "widgets/SheetHost.h"

#include <QVariant>
#include <QWidget>

namespace parvane::SheetHost {
namespace {

constexpr char property[] = "parvaneSheetHost";

} // namespace

void mark(QWidget* widget) {
    if (widget)
        widget->setProperty(property, true);
}

QWidget* of(QWidget* from) {
    for (QWidget* widget = from; widget; widget = widget->parentWidget())
        if (widget->property(property).toBool())
            return widget;
    return from ? from->window() : nullptr;
}

} // namespace parvane::SheetHost
