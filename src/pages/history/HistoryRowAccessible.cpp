#include "pages/history/HistoryRowAccessible.h"

#include "pages/history/HistoryList.h"
#include "pages/history/HistoryRowModel.h"

#include <QItemSelectionModel>

namespace parvane {
namespace {

class HistoryRowAccessible final : public PaintedItemAccessible {
public:
    HistoryRowAccessible(HistoryList* list, int row) : PaintedItemAccessible(list, row) {}

    bool isValid() const override { return list() && key() >= 0 && key() < list()->count(); }
    QString text(QAccessible::Text t) const override {
        if (!isValid())
            return {};
        if (t == QAccessible::Name)
            return index().data(Qt::DisplayRole).toString();
        if (t == QAccessible::Description)
            return index().data(HistoryList::detailRole).toString();
        return {};
    }
    QRect rect() const override {
        return isValid() ? onScreen(list()->viewport(), list()->visualRect(index())) : QRect();
    }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State itemState() const override {
        QAccessible::State state;
        state.invisible = !list()->isVisible();
        if (!isRecord())
            return state;
        state.focusable = true;
        state.selectable = true;
        state.selected = list()->selectionModel()->isSelected(index());
        state.focused = list()->hasFocus() && list()->currentIndex() == index();
        return state;
    }
    QStringList actionNames() const override {
        return isRecord() ? QStringList{pressAction(), showMenuAction()} : QStringList();
    }
    void doAction(const QString& actionName) override {
        if (isRecord() && actionName == pressAction())
            list()->press(key());
        else if (isRecord() && actionName == showMenuAction())
            list()->openMenu(key());
    }

private:
    HistoryList* list() const { return static_cast<HistoryList*>(owner()); }
    QModelIndex index() const { return list()->rows()->index(key()); }
    bool isRecord() const {
        return isValid() && index().data(HistoryList::kindRole).toInt() == HistoryList::record;
    }
};

} // namespace

PaintedItemAccessible* makeHistoryRowAccessible(HistoryList* list, int row) {
    return new HistoryRowAccessible(list, row);
}

} // namespace parvane
