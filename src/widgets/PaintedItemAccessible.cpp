/*
 * Keeps one accessible object for each painted item and answers from the owner widget what the
 * item cannot. The owner's hash maps item keys to the ids Qt gives on registration: `keep` fills
 * it, `drop` empties it and deletes the objects. The owner is held weakly, so an object that
 * outlives it has no parent and no window.
 */
#include "widgets/PaintedItemAccessible.h"

#include <QWindow>

namespace parvane {

QAccessibleInterface*
PaintedItemAccessible::keep(QHash<int, unsigned>& kept, int key,
                            const std::function<PaintedItemAccessible*()>& make) {
    // A kept id whose object has been deleted finds nothing; a new object is then made and its id
    // replaces the old one under the same key.
    if (const auto found = kept.constFind(key); found != kept.constEnd())
        if (QAccessibleInterface* known = QAccessible::accessibleInterface(*found))
            return known;
    PaintedItemAccessible* made = make();
    kept.insert(key, QAccessible::registerAccessibleInterface(made));
    return made;
}

void PaintedItemAccessible::drop(QHash<int, unsigned>& kept,
                                 const std::function<bool(int)>& leaves) {
    for (auto it = kept.begin(); it != kept.end();) {
        if (leaves && !leaves(it.key())) {
            ++it;
            continue;
        }
        // The id is copied out first because erasing ends the iterator's entry; erase gives the
        // next one to go on from.
        const unsigned id = *it;
        it = kept.erase(it);
        if (QAccessible::accessibleInterface(id))
            QAccessible::deleteAccessibleInterface(id);
    }
}

QWindow* PaintedItemAccessible::window() const {
    return owner_ ? owner_->window()->windowHandle() : nullptr;
}

QAccessibleInterface* PaintedItemAccessible::parent() const {
    return owner_ ? QAccessible::queryAccessibleInterface(owner_.data()) : nullptr;
}

QAccessible::State PaintedItemAccessible::state() const {
    if (isValid())
        return itemState();
    QAccessible::State state;
    state.invalid = true;
    return state;
}

void* PaintedItemAccessible::interface_cast(QAccessible::InterfaceType type) {
    // The cast matters: the action interface is a second base, at another address than the first,
    // and a void pointer cannot be adjusted later.
    if (type == QAccessible::ActionInterface)
        return static_cast<QAccessibleActionInterface*>(this);
    return nullptr;
}

QRect PaintedItemAccessible::onScreen(const QWidget* widget, const QRect& local) {
    return QRect(widget->mapToGlobal(local.topLeft()), local.size());
}

} // namespace parvane
