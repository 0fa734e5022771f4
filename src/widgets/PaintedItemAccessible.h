#pragma once

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QHash>
#include <QPointer>
#include <QWidget>
#include <functional>

namespace parvane {

/// Something a widget paints rather than holds as a widget (a day of a month grid, a row of a
/// list) as assistive technology reads it: a leaf below the widget's own interface, with no
/// object of its own, offering actions. The widget keeps these objects by a key of its choosing
/// (`keep`) and drops them when what they stand for changes (`drop`): assistive technology holds
/// them by id, so an object is never made twice for the same thing. Main thread only.
class PaintedItemAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    PaintedItemAccessible(QWidget* owner, int key) : owner_(owner), key_(key) {}

    /// What the owner calls the item by.
    int key() const { return key_; }

    /// The object kept in `kept` under `key`; one `make` makes (and this registers) when there
    /// is none, or the one kept is gone.
    static QAccessibleInterface* keep(QHash<int, unsigned>& kept, int key,
                                      const std::function<PaintedItemAccessible*()>& make);
    /// Deletes the objects kept in `kept` whose key `leaves` (every one without it).
    static void drop(QHash<int, unsigned>& kept, const std::function<bool(int)>& leaves = {});

    QObject* object() const override { return nullptr; }
    QWindow* window() const override;
    /// The owner's interface.
    QAccessibleInterface* parent() const override;
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    void setText(QAccessible::Text, const QString&) override {}
    /// Invalid once the item is gone, else its `itemState`.
    QAccessible::State state() const override;
    void* interface_cast(QAccessible::InterfaceType type) override;
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

protected:
    /// The state of an item that is still there.
    virtual QAccessible::State itemState() const = 0;
    QWidget* owner() const { return owner_; }
    /// A rectangle of `widget` (the owner or a child of it) in screen coordinates.
    static QRect onScreen(const QWidget* widget, const QRect& local);

private:
    QPointer<QWidget> owner_;
    int key_;
};

} // namespace parvane
