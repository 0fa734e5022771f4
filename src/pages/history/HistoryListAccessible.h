#pragma once

#include <QAccessibleActionInterface>
#include <QAccessibleWidget>
#include <QPointer>

namespace parvane {

class HistoryList;

/// What assistive technology reads of the history list: a list whose children are the rows on
/// screen, not every row of the model. A history of twenty thousand records thus offers a
/// screen reader the twenty rows it can see, as a person sees them, and a walk of the window's
/// tree costs those rows instead of one object per record; scrolling changes the children (the
/// list tells so). Each row is a list item named by its text, a record's second line (its time)
/// as its description, records selectable and marked selected and focused as the list marks
/// them. The row objects are kept by the list, which drops them when they leave the screen or
/// the rows change. Main thread only.
class HistoryListAccessible : public QAccessibleWidget {
public:
    explicit HistoryListAccessible(HistoryList* list);

    /// Makes Qt build this interface for every `HistoryList` (once per process).
    static void install();

    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    QAccessibleInterface* focusChild() const override;

private:
    HistoryList* list() const;
};

/// One row of the list: its row in the list's model while the list shows the rows it was made
/// for (the list drops it before that changes).
class HistoryRowAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    HistoryRowAccessible(HistoryList* list, int row) : list_(list), row_(row) {}

    int row() const { return row_; }

    bool isValid() const override;
    QObject* object() const override { return nullptr; }
    QWindow* window() const override;
    QAccessibleInterface* parent() const override;
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override;
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override;
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override;
    void* interface_cast(QAccessible::InterfaceType type) override;

    /// A record offers its press (it is selected, as by a click) and its menu.
    QStringList actionNames() const override;
    void doAction(const QString& actionName) override;
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    bool isRecord() const;

    QPointer<HistoryList> list_;
    int row_;
};

} // namespace parvane
