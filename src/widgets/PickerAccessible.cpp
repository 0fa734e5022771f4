#include "widgets/PickerAccessible.h"

#include "widgets/AccessibleFactory.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>

namespace parvane {
namespace {

// Tells assistive technology that a picker's children changed as its list opens and closes.
// A QObject of its own (Q_OBJECT), so that looking for it among the picker's children finds it
// and nothing else.
//
// It also lets an item be chosen through its accessible toggle, which only selects it: the
// pointer and the keys move the list's current item along with its selection, so an open list
// whose one selected item is not its current one was toggled, and the choice is made as the
// return key makes it (the list closes and the picker reports the choice; a disabled item is
// not chosen).
class ListWatch final : public QObject {
    Q_OBJECT
public:
    ListWatch(QComboBox* picker, QWidget* list) : QObject(picker), picker_(picker) {
        list->installEventFilter(this);
        if (QItemSelectionModel* selection = picker->view()->selectionModel())
            connect(selection, &QItemSelectionModel::selectionChanged, this,
                    &ListWatch::chooseToggled);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Show || event->type() == QEvent::Hide) {
            QAccessibleEvent reordered(picker_, QAccessible::ObjectReorder);
            QAccessible::updateAccessibility(&reordered);
        }
        return false;
    }

private:
    void chooseToggled() {
        QAbstractItemView* view = picker_->view();
        if (!view->isVisible())
            return;
        const QModelIndexList selected = view->selectionModel()->selectedIndexes();
        if (selected.size() != 1 || selected.first() == view->currentIndex())
            return;
        view->setCurrentIndex(selected.first());
        QKeyEvent choose(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QCoreApplication::sendEvent(view, &choose);
    }

    QComboBox* picker_;
};

} // namespace

PickerAccessible::PickerAccessible(QComboBox* picker)
    : QAccessibleWidget(picker, QAccessible::ComboBox) {
    // The list's frame, which opens and closes; it is made with the list, here if not before.
    QWidget* frame = picker->view() ? picker->view()->window() : nullptr;
    if (frame && frame != picker->window() && !picker->findChild<ListWatch*>())
        new ListWatch(picker, frame);
}

void PickerAccessible::install() {
    installAccessible<QComboBox, PickerAccessible>();
}

QComboBox* PickerAccessible::picker() const {
    return static_cast<QComboBox*>(widget());
}

bool PickerAccessible::open() const {
    return picker()->view() && picker()->view()->isVisible();
}

QList<QObject*> PickerAccessible::children() const {
    QList<QObject*> children;
    if (open())
        children << picker()->view();
    if (picker()->isEditable() && picker()->lineEdit())
        children << picker()->lineEdit();
    return children;
}

QString PickerAccessible::text(QAccessible::Text t) const {
    QString text;
    if (t == QAccessible::Name || t == QAccessible::Value)
        text = picker()->isEditable() && picker()->lineEdit() ? picker()->lineEdit()->text()
                                                              : picker()->currentText();
    else if (t == QAccessible::Accelerator)
        text = QKeySequence(Qt::Key_Down).toString(QKeySequence::NativeText);
    return text.isEmpty() ? QAccessibleWidget::text(t) : text;
}

QAccessible::State PickerAccessible::state() const {
    QAccessible::State state = QAccessibleWidget::state();
    state.expandable = true;
    state.expanded = open();
    state.collapsed = !open();
    state.editable = picker()->isEditable();
    return state;
}

int PickerAccessible::childCount() const {
    return int(children().size());
}

QAccessibleInterface* PickerAccessible::child(int index) const {
    const QList<QObject*> shown = children();
    return index >= 0 && index < shown.size() ? QAccessible::queryAccessibleInterface(shown[index])
                                              : nullptr;
}

int PickerAccessible::indexOfChild(const QAccessibleInterface* child) const {
    return child ? int(children().indexOf(child->object())) : -1;
}

QAccessibleInterface* PickerAccessible::childAt(int x, int y) const {
    for (int i = 0; i < childCount(); ++i)
        if (QAccessibleInterface* shown = child(i); shown && shown->rect().contains(x, y))
            return shown;
    return nullptr;
}

QAccessibleInterface* PickerAccessible::focusChild() const {
    // An editable picker hands its focus to its field.
    if (QLineEdit* field = picker()->lineEdit(); field && field->hasFocus())
        return QAccessible::queryAccessibleInterface(field);
    return nullptr;
}

QStringList PickerAccessible::actionNames() const {
    return {showMenuAction(), pressAction()};
}

void PickerAccessible::doAction(const QString& actionName) {
    if (actionName != showMenuAction() && actionName != pressAction())
        return QAccessibleWidget::doAction(actionName);
    if (!picker()->isEnabled())
        return;
    if (open())
        picker()->hidePopup();
    else
        picker()->showPopup();
}

QStringList PickerAccessible::keyBindingsForAction(const QString& actionName) const {
    if (actionName == showMenuAction() || actionName == pressAction())
        return {QKeySequence(Qt::Key_Down).toString(QKeySequence::NativeText)};
    return QAccessibleWidget::keyBindingsForAction(actionName);
}

} // namespace parvane

#include "PickerAccessible.moc"
