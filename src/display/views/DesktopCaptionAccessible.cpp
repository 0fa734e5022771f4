/*
 * Exposes the painted caption rows, their source icons and the hint line to assistive
 * technologies, and shows the icons' tooltips. attach() installs the interface factory and puts a
 * tooltip filter on the view; the view's interface is built later, when Qt calls the factory. From
 * then on the interface lists the view's real widget children first and the painted items after
 * them, under string keys that items() reads from the view and item() turns into registered
 * interfaces. Painted items keep a row id, not a row, and look the row up on every call, so they
 * turn invalid once their row leaves. itemsChanged() compares the current keys with the last
 * listed ones and announces a reorder when they differ.
 */
#include "display/views/DesktopCaptionAccessible.h"

#include "display/views/DesktopCaptionView.h"
#include "records/CaptionSource.h"
#include "workspace/InterfaceText.h"

#include <QAccessibleActionInterface>
#include <QHelpEvent>
#include <QPointer>
#include <QToolTip>
#include <QWindow>
#include <mutex>

namespace parvane {
namespace {

// Shared by SourceIcon::rect() and toolTipAt(), so the icon a screen reader reports and the area
// that shows the tooltip stay the same.
constexpr int iconWidth = 16; // the source icon's column at the row's leading edge
// The hint line's key in items() and item(); it lives in the same key space as the row ids.
const QString hintKey = QStringLiteral("hint");

// Finds a row by id in what the view shows now, or nullptr when the view is gone or the row has
// left. The pointer goes into the view's own list, so use it at once and don't keep it across
// anything that may change the rows.
const DesktopCaptionView::ShownRow* shownRow(const DesktopCaptionView* view, const QString& id) {
    if (!view)
        return nullptr;
    for (const DesktopCaptionView::ShownRow& row : view->shownRows())
        if (row.row.id == id)
            return &row;
    return nullptr;
}

// Accessibility rectangles are in screen coordinates while the view's are its own. Only the corner
// is mapped and the size is kept: with the view's origin at (100, 200), a rectangle at (10, 40) of
// 300 by 50 becomes (110, 240) of 300 by 50.
QRect onScreen(const QWidget* widget, const QRect& rect) {
    return QRect(widget->mapToGlobal(rect.topLeft()), rect.size());
}

QWindow* windowOf(const QWidget* widget) {
    return widget && widget->window() ? widget->window()->windowHandle() : nullptr;
}

// The base of the painted items: no object of their own, their view's window, no children
// unless a subclass has some.
class PaintedItem : public QAccessibleInterface {
public:
    // The view is held by a QPointer, which turns null when the view is destroyed; that is why the
    // subclasses test view_ before using it.
    explicit PaintedItem(DesktopCaptionView* view) : view_(view) {}
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return windowOf(view_); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    void setText(QAccessible::Text, const QString&) override {}
    // An item whose row or hint is no longer shown reports itself invisible, which covers a tool
    // that still holds it after a change of the list.
    QAccessible::State state() const override {
        QAccessible::State state;
        state.invisible = !isValid();
        return state;
    }

protected:
    QPointer<DesktopCaptionView> view_;
};

// The hint line shown while there is no row.
class HintItem final : public PaintedItem {
public:
    using PaintedItem::PaintedItem;
    // Valid exactly while the list is empty, the same condition under which items() lists the hint
    // key.
    bool isValid() const override { return view_ && view_->shownRows().isEmpty(); }
    QAccessibleInterface* parent() const override {
        return QAccessible::queryAccessibleInterface(view_.data());
    }
    QString text(QAccessible::Text t) const override {
        return t == QAccessible::Name && view_ ? view_->hint() : QString();
    }
    QRect rect() const override {
        return view_ ? onScreen(view_, DesktopCaptionAccessible::hintArea(*view_)) : QRect();
    }
    QAccessible::Role role() const override { return QAccessible::StaticText; }
};

class RowItem;

// A row's source icon.
class SourceIcon final : public PaintedItem {
public:
    // The row's interface is kept as a plain pointer. This holds because RowItem owns the icon and
    // deletes it in its destructor, so the icon does not outlive its parent.
    SourceIcon(DesktopCaptionView* view, QString id, QAccessibleInterface* row)
        : PaintedItem(view), id_(std::move(id)), row_(row) {}
    // A row may stay while its source goes away, so both are checked.
    bool isValid() const override {
        const DesktopCaptionView::ShownRow* row = shownRow(view_, id_);
        return row && row->row.source;
    }
    QAccessibleInterface* parent() const override { return row_; }
    QString text(QAccessible::Text t) const override {
        const DesktopCaptionView::ShownRow* row = shownRow(view_, id_);
        if (!row || !row->row.source)
            return {};
        // The source's name answers all three questions, so a tool finds it whether it reads the
        // name, the description or the help text.
        switch (t) {
        case QAccessible::Name:
        case QAccessible::Description:
        case QAccessible::Help:
            return label(*row->row.source);
        default:
            return {};
        }
    }
    QRect rect() const override {
        const DesktopCaptionView::ShownRow* row = shownRow(view_, id_);
        if (!row)
            return {};
        // A column of iconWidth over the row's full height: a row at (10, 40) of 300 by 50 gives
        // an icon area at (10, 40) of 16 by 50, then moved to the screen.
        return onScreen(view_,
                        QRect(row->rect.left(), row->rect.top(), iconWidth, row->rect.height()));
    }
    QAccessible::Role role() const override { return QAccessible::Graphic; }

private:
    QString id_;
    QAccessibleInterface* row_;
};

// One shown row: a button that opens the row's full text.
class RowItem final : public PaintedItem, public QAccessibleActionInterface {
public:
    RowItem(DesktopCaptionView* view, QString id) : PaintedItem(view), id_(std::move(id)) {}
    // Deleting through QAccessible also takes the icon out of Qt's id registry; a plain delete
    // would leave its id there. An id of 0 means the icon was never asked for.
    ~RowItem() override {
        if (icon_)
            QAccessible::deleteAccessibleInterface(icon_);
    }

    bool isValid() const override { return shownRow(view_, id_) != nullptr; }
    QAccessibleInterface* parent() const override {
        return QAccessible::queryAccessibleInterface(view_.data());
    }
    // Computed from the row as it is now, so a row without a source has no child even if an icon
    // interface was made earlier.
    int childCount() const override {
        const DesktopCaptionView::ShownRow* row = shownRow(view_, id_);
        return row && row->row.source ? 1 : 0;
    }
    QAccessibleInterface* child(int index) const override {
        if (index != 0 || childCount() == 0)
            return nullptr;
        // Made on first request and registered, so later calls return the same interface through
        // its id. The const_cast is needed because Qt declares child() const while the icon wants
        // a mutable parent; icon_ is mutable for the same reason.
        if (!icon_)
            icon_ = QAccessible::registerAccessibleInterface(
                new SourceIcon(view_, id_, const_cast<RowItem*>(this)));
        return QAccessible::accessibleInterface(icon_);
    }
    // Makes nothing: an icon that was never requested can't be the child passed in, so the answer
    // is -1.
    int indexOfChild(const QAccessibleInterface* child) const override {
        return icon_ && child == QAccessible::accessibleInterface(icon_) ? 0 : -1;
    }
    // The point is in screen coordinates, as is the icon's rect(), so the two compare directly. A
    // point elsewhere on the row gives nullptr, meaning no child is there.
    QAccessibleInterface* childAt(int x, int y) const override {
        QAccessibleInterface* icon = child(0);
        return icon && icon->rect().contains(x, y) ? icon : nullptr;
    }

    QString text(QAccessible::Text t) const override {
        const DesktopCaptionView::ShownRow* shown = shownRow(view_, id_);
        if (!shown)
            return {};
        const DesktopCaptionRow& row = shown->row;
        switch (t) {
        case QAccessible::Name: {
            // What the row shows, in reading order; the texts whole, as its detail shows them.
            QStringList parts;
            if (row.source)
                parts.append(label(*row.source));
            // One text per line: the source name if there is one, then primary(), then the
            // original if not empty. A row with a source and no original therefore gives two
            // lines.
            parts.append(row.primary());
            if (!row.original.isEmpty())
                parts.append(row.original);
            return parts.join(QLatin1Char('\n'));
        }
        case QAccessible::Description:
            return L("点击查看完整原文和译文");
        default:
            return {};
        }
    }
    QRect rect() const override {
        const DesktopCaptionView::ShownRow* row = shownRow(view_, id_);
        return row ? onScreen(view_, row->rect) : QRect();
    }
    QAccessible::Role role() const override { return QAccessible::Button; }

    void* interface_cast(QAccessible::InterfaceType type) override {
        // The cast must be explicit: the class has two bases and the result travels as void*, so
        // returning plain `this` would hand out an address that is not that of the action
        // interface.
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                    : nullptr;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    QString localizedActionDescription(const QString& name) const override {
        return name == pressAction() ? L("点击查看完整原文和译文")
                                     : QAccessibleActionInterface::localizedActionDescription(name);
    }
    void doAction(const QString& name) override {
        const DesktopCaptionView::ShownRow* shown = shownRow(view_, id_);
        // Unknown action names, and a press that arrives after the row has left, do nothing.
        if (name != pressAction() || !shown)
            return;
        const DesktopCaptionRow row = shown->row; // the list may change while the popup opens
        DesktopCaptionAccessible::press(*view_, row);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QString id_;
    mutable QAccessible::Id icon_ = 0;
};

// The resize grip: named by its help text, which is all it shows.
class GripAccessible final : public QAccessibleWidget {
public:
    explicit GripAccessible(QWidget* grip) : QAccessibleWidget(grip, QAccessible::Grip) {}
    // The tooltip stands in only when the base class finds no name, so an accessible name set on
    // the widget wins.
    QString text(QAccessible::Text t) const override {
        QString text = QAccessibleWidget::text(t);
        if (t == QAccessible::Name && text.isEmpty())
            text = widget()->toolTip();
        return text;
    }
};

// Shows the help text of a row's source icon. The panel never becomes active, so its window
// asks for tooltips while inactive.
class ToolTips final : public QObject {
public:
    // As a child of the view the filter is destroyed with it, so the plain view_ pointer needs no
    // null check.
    explicit ToolTips(DesktopCaptionView* view) : QObject(view), view_(view) {
        view->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != view_ || event->type() != QEvent::ToolTip)
            return false;
        auto* help = static_cast<QHelpEvent*>(event);
        QRect area;
        // help->pos() is in the view's coordinates, as toolTipAt() expects; area receives the
        // icon's rectangle, and Qt hides the tooltip once the pointer leaves it.
        const QString text = DesktopCaptionAccessible::toolTipAt(*view_, help->pos(), &area);
        if (text.isEmpty()) {
            QToolTip::hideText();
            event->ignore();
        } else {
            QToolTip::showText(help->globalPos(), text, view_, area);
        }
        // Returning true in both cases keeps the view's own tooltip handling from running after
        // this one.
        return true;
    }

private:
    DesktopCaptionView* view_;
};

// The view interfaces that exist, made when a tool first asked for one; a view without one has
// nobody to tell of its changes.
QHash<const DesktopCaptionView*, DesktopCaptionAccessible*>& made() {
    static QHash<const DesktopCaptionView*, DesktopCaptionAccessible*> interfaces;
    return interfaces;
}

// Qt asks with a class name and the object; nullptr passes the request on to other factories. The
// names must match exactly, which is what makes the static casts below valid.
QAccessibleInterface* factory(const QString& className, QObject* object) {
    if (!object || !object->isWidgetType())
        return nullptr;
    if (className == QLatin1String(DesktopCaptionView::staticMetaObject.className()))
        return new DesktopCaptionAccessible(static_cast<DesktopCaptionView*>(object));
    if (className == QLatin1String(PanelResizeGrip::staticMetaObject.className()))
        return new GripAccessible(static_cast<QWidget*>(object));
    return nullptr;
}

} // namespace

DesktopCaptionAccessible::DesktopCaptionAccessible(DesktopCaptionView* view)
    : QAccessibleWidget(view, QAccessible::Pane), of_(view) {
    made().insert(of_, this);
}

DesktopCaptionAccessible::~DesktopCaptionAccessible() {
    // Removed by the stored pointer of_, used only as a key, so this does not depend on widget()
    // still returning the view.
    made().remove(of_);
    // The registered painted items belong to this interface, and deleting a row's interface
    // deletes its icon too.
    for (const QAccessible::Id id : std::as_const(interfaces_))
        QAccessible::deleteAccessibleInterface(id);
}

void DesktopCaptionAccessible::attach(DesktopCaptionView* view) {
    static std::once_flag installed;
    // The factory serves the whole process, so it is installed once however many views are
    // attached; the tooltip filter is made per view.
    std::call_once(installed, [] { QAccessible::installFactory(factory); });
    new ToolTips(view);
}

void DesktopCaptionAccessible::itemsChanged(DesktopCaptionView* view) {
    DesktopCaptionAccessible* accessible = made().value(view);
    if (!accessible)
        return;
    // Copied first because items() overwrites shown_ with the new keys. That call also drops the
    // interfaces of rows that left, before the event makes tools ask for the children again.
    const QStringList before = accessible->shown_;
    if (accessible->items() == before)
        return;
    QAccessibleEvent event(view, QAccessible::ObjectReorder);
    QAccessible::updateAccessibility(&event);
}

QString DesktopCaptionAccessible::toolTipAt(const DesktopCaptionView& view, QPoint at,
                                            QRect* area) {
    // Takes the first row with a source whose icon column contains the point; rows without a
    // source are passed over, and area is left untouched when nothing matches.
    for (const DesktopCaptionView::ShownRow& row : view.shownRows()) {
        const QRect icon(row.rect.left(), row.rect.top(), iconWidth, row.rect.height());
        if (row.row.source && icon.contains(at)) {
            if (area)
                *area = icon;
            return label(*row.row.source);
        }
    }
    return {};
}

void DesktopCaptionAccessible::press(DesktopCaptionView& view, const DesktopCaptionRow& row) {
    view.openDetail(row);
}

QRect DesktopCaptionAccessible::hintArea(const DesktopCaptionView& view) {
    return view.captionArea();
}

DesktopCaptionView* DesktopCaptionAccessible::view() const {
    return static_cast<DesktopCaptionView*>(widget());
}

QString DesktopCaptionAccessible::text(QAccessible::Text t) const {
    QString text = QAccessibleWidget::text(t);
    if (t == QAccessible::Name && text.isEmpty())
        text = L("实时字幕");
    return text;
}

// Although const, this does the cleanup: every call rebuilds the keys from the view, deletes
// interfaces whose key is gone and remembers the list in shown_. A pointer got earlier from item()
// may therefore be dead after this call.
QStringList DesktopCaptionAccessible::items() const {
    QStringList keys;
    if (const DesktopCaptionView* shownIn = view()) {
        if (shownIn->shownRows().isEmpty())
            keys.append(hintKey);
        for (const DesktopCaptionView::ShownRow& row : shownIn->shownRows())
            keys.append(row.row.id);
    }
    for (auto it = interfaces_.begin(); it != interfaces_.end();) {
        if (keys.contains(it.key())) {
            ++it;
        } else {
            QAccessible::deleteAccessibleInterface(it.value());
            // erase() returns the next entry, so the loop advances here and not in its header.
            it = interfaces_.erase(it);
        }
    }
    shown_ = keys;
    return keys;
}

// Returns the interface for a key, making and registering it on first use. Call it with keys from
// a fresh items(), since it does not check that the row exists.
QAccessibleInterface* DesktopCaptionAccessible::item(const QString& key) const {
    auto found = interfaces_.constFind(key);
    if (found == interfaces_.constEnd()) {
        QAccessibleInterface* made = key == hintKey
                                         ? static_cast<QAccessibleInterface*>(new HintItem(view()))
                                         : new RowItem(view(), key);
        found = interfaces_.insert(key, QAccessible::registerAccessibleInterface(made));
    }
    return QAccessible::accessibleInterface(found.value());
}

int DesktopCaptionAccessible::childCount() const {
    return QAccessibleWidget::childCount() + int(items().size());
}

QAccessibleInterface* DesktopCaptionAccessible::child(int index) const {
    const int widgets = QAccessibleWidget::childCount();
    // Widget children take the first indexes and painted items follow: with one widget and three
    // rows, index 2 is the second row, keys[1]. An index past the end gives nullptr.
    if (index < widgets)
        return QAccessibleWidget::child(index);
    const QStringList keys = items();
    if (index - widgets >= keys.size())
        return nullptr;
    return item(keys[index - widgets]);
}

int DesktopCaptionAccessible::indexOfChild(const QAccessibleInterface* child) const {
    const int widgets = QAccessibleWidget::childCount();
    const QStringList keys = items();
    for (qsizetype i = 0; i < keys.size(); ++i) {
        // The inverse of child(), with the same offset. Only interfaces already made are compared,
        // so asking for an index creates none; whatever is not a painted item goes to the base
        // class.
        auto found = interfaces_.constFind(keys[i]);
        if (found != interfaces_.constEnd() &&
            QAccessible::accessibleInterface(found.value()) == child)
            return widgets + int(i);
    }
    return QAccessibleWidget::indexOfChild(child);
}

} // namespace parvane
