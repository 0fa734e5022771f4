/*
 * Lets assistive technology read one painted row of the history list, which has no widget of its
 * own. Each object keeps only the list and a row number. Every answer is looked up in the list's
 * model and view at the time of the question, so nothing is copied that could go out of date. The
 * row's kind decides its role and whether it has a state beyond visibility, a menu child or
 * actions, and actions are handed back to the list.
 */
#include "pages/history/HistoryRowAccessible.h"

#include "pages/history/HistoryList.h"
#include "pages/history/HistoryRowModel.h"

#include <QItemSelectionModel>
#include <QMenu>

namespace parvane {
namespace {

class HistoryRowAccessible final : public PaintedItemAccessible {
public:
    HistoryRowAccessible(HistoryList* list, int row) : PaintedItemAccessible(list, row) {}

    // The texts, the rectangle, the role, the menu and the actions go through this check first, so
    // a row number past the end of a shortened list yields empty answers.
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
    // A day's or a part of the day's header is a heading, "无记录" a line of text: neither can
    // be chosen.
    QAccessible::Role role() const override {
        if (!isValid())
            return QAccessible::ListItem;
        switch (index().data(HistoryList::kindRole).toInt()) {
        case HistoryList::header:
            return QAccessible::Heading;
        case HistoryList::empty:
            return QAccessible::StaticText;
        default:
            return QAccessible::ListItem;
        }
    }
    // A record's open context menu is its one child.
    int childCount() const override { return menu() ? 1 : 0; }
    QAccessibleInterface* child(int index) const override {
        QMenu* open = index == 0 ? menu() : nullptr;
        return open ? QAccessible::queryAccessibleInterface(open) : nullptr;
    }
    // Compares the menu object rather than the interface pointer, as `child` obtains the interface
    // anew from Qt at each call.
    int indexOfChild(const QAccessibleInterface* child) const override {
        QMenu* open = menu();
        return open && child && child->object() == open ? 0 : -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        QAccessibleInterface* open = child(0);
        return open && open->rect().contains(x, y) ? open : nullptr;
    }
    QAccessible::State itemState() const override {
        QAccessible::State state;
        state.invisible = !list()->isVisible();
        if (!isRecord())
            return state;
        state.focusable = true;
        state.selectable = true;
        // Selected and focused are separate: the current row counts as focused only while the list
        // itself has the keyboard focus.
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
    QMenu* menu() const { return isValid() ? list()->menuOf(key()) : nullptr; }
    QModelIndex index() const { return list()->rows()->index(key()); }
    // The validity check comes first so that `index()` is read only for a row the list has.
    bool isRecord() const {
        return isValid() && index().data(HistoryList::kindRole).toInt() == HistoryList::record;
    }
};

} // namespace

PaintedItemAccessible* makeHistoryRowAccessible(HistoryList* list, int row) {
    return new HistoryRowAccessible(list, row);
}

} // namespace parvane
