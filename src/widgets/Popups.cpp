#include "widgets/Popups.h"

#include <QApplication>
#include <QComboBox>
#include <QPointer>
#include <QWidget>

namespace parvane {
namespace {

// Whether `popup` is an open popup opened from within `window`.
bool openOver(const QWidget* popup, const QWidget* window) {
    if (!popup->isVisible() || popup->windowType() != Qt::Popup)
        return false;
    for (const QWidget* holder = popup->parentWidget(); holder; holder = holder->parentWidget())
        if (holder == window)
            return true;
    return false;
}

void close(QWidget* popup) {
    // A picker's list closes through its picker, which then reads as closed itself.
    if (auto* picker = qobject_cast<QComboBox*>(popup->parentWidget()))
        picker->hidePopup();
    else
        popup->close();
}

} // namespace

void closePopupsOf(const QWidget* window) {
    if (!window)
        return;
    // The last opened first, a submenu before its menu, as a click outside closes them.
    while (QWidget* popup = QApplication::activePopupWidget()) {
        if (!openOver(popup, window))
            break;
        close(popup);
        if (QApplication::activePopupWidget() == popup)
            break; // it would not close
    }
    // Any that stand below a popup of another window.
    QList<QPointer<QWidget>> open;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (openOver(top, window))
            open.append(top);
    for (const QPointer<QWidget>& popup : open)
        if (popup && popup->isVisible())
            close(popup);
}

} // namespace parvane
