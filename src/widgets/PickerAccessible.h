#pragma once

#include <QAccessibleWidget>

class QComboBox;

namespace parvane {

/// What assistive technology sees of every pop-up picker (a `QComboBox`): a combo box named by
/// the choice it shows (its label names it through the "labelled by" relation, as on this
/// desktop), expandable, expanded while its list is open, with the show-menu and press actions
/// that open and close the list; an editable picker's field is its child. Its list is its child
/// only while it is open: Qt's own reading keeps the closed list's items on the tree as items on
/// screen, so a screen reader would meet every language of a hidden page's picker. An item of the
/// open list toggled through its accessible action is chosen, as a click chooses it (Qt's toggle
/// only selects it). Main thread only.
class PickerAccessible : public QAccessibleWidget {
public:
    explicit PickerAccessible(QComboBox* picker);

    /// Installs the interface factory for pickers (once per process): every picker read from
    /// then on is read through this interface.
    static void install();

    QString text(QAccessible::Text t) const override;
    QAccessible::State state() const override;
    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    QAccessibleInterface* focusChild() const override;

    QStringList actionNames() const override;
    void doAction(const QString& actionName) override;
    QStringList keyBindingsForAction(const QString& actionName) const override;

private:
    QComboBox* picker() const;
    /// Whether the list is open.
    bool open() const;
    /// The children in order: the open list, then an editable picker's field.
    QList<QObject*> children() const;
};

} // namespace parvane
