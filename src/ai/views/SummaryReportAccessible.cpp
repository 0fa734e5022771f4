/*
 * Answers assistive technology's questions about a report by passing them on to the
 * SummaryReportView, which holds the text, the selection and the character boxes; no state is kept
 * here. Offsets are positions in the view's whole text(), with bullets and line feeds included.
 * Once install() has registered the factory, Qt can create this object for a view, and
 * interface_cast hands out its text side. The view calls textChanged after it has replaced its
 * text.
 */
#include "ai/views/SummaryReportAccessible.h"

#include "ai/views/SummaryReportView.h"
#include "widgets/AccessibleFactory.h"

#include <QScrollArea>

namespace parvane {

SummaryReportAccessible::SummaryReportAccessible(SummaryReportView* view)
    : QAccessibleWidget(view, QAccessible::EditableText) {}

void SummaryReportAccessible::install() {
    installAccessible<SummaryReportView, SummaryReportAccessible>();
}

// The view must already hold its new text, which is read here and sent along with the old one.
// Without an active client no event is built.
void SummaryReportAccessible::textChanged(SummaryReportView* view, const QString& before) {
    if (!QAccessible::isActive())
        return;
    QAccessibleTextUpdateEvent event(view, 0, before, view->text());
    QAccessible::updateAccessibility(&event);
}

SummaryReportView* SummaryReportAccessible::view() const {
    return static_cast<SummaryReportView*>(widget());
}

QAccessible::Role SummaryReportAccessible::role() const {
    return QAccessible::EditableText;
}

QAccessible::State SummaryReportAccessible::state() const {
    QAccessible::State state = QAccessibleWidget::state();
    state.readOnly = true;
    state.multiLine = true;
    state.selectableText = true;
    return state;
}

// With two base classes the cast matters: the void pointer must hold the address of the text
// interface part, which need not be that of the whole object.
void* SummaryReportAccessible::interface_cast(QAccessible::InterfaceType type) {
    if (type == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
}

void SummaryReportAccessible::selection(int selectionIndex, int* startOffset,
                                        int* endOffset) const {
    *startOffset = *endOffset = 0;
    // The view has one selection, so only index 0 exists, and both offsets stay 0 without it.
    if (selectionIndex != 0 || selectionCount() == 0)
        return;
    std::tie(*startOffset, *endOffset) = view()->selectedRange();
}

int SummaryReportAccessible::selectionCount() const {
    const auto [start, end] = view()->selectedRange();
    return start == end ? 0 : 1;
}

// With a single selection in the view, adding one replaces what was selected.
void SummaryReportAccessible::addSelection(int startOffset, int endOffset) {
    view()->selectRange(startOffset, endOffset);
}

void SummaryReportAccessible::removeSelection(int selectionIndex) {
    if (selectionIndex == 0) {
        const int cursor = view()->cursorOffset();
        view()->selectRange(cursor, cursor);
    }
}

void SummaryReportAccessible::setSelection(int selectionIndex, int startOffset, int endOffset) {
    if (selectionIndex == 0)
        view()->selectRange(startOffset, endOffset);
}

int SummaryReportAccessible::cursorPosition() const {
    return view()->cursorOffset();
}

void SummaryReportAccessible::setCursorPosition(int position) {
    view()->selectRange(position, position);
}

QString SummaryReportAccessible::text(QAccessible::Text t) const {
    if (t == QAccessible::Value)
        return view()->text();
    return QAccessibleWidget::text(t);
}

// A negative end means the end of the text, and the end is held at or after the start: with 12
// characters, (8, -1) gives the last four and (5, 3) gives nothing.
QString SummaryReportAccessible::text(int startOffset, int endOffset) const {
    const QString all = view()->text();
    const int start = std::clamp(startOffset, 0, int(all.size()));
    const int end = endOffset < 0 ? int(all.size()) : std::clamp(endOffset, start, int(all.size()));
    return all.mid(start, end - start);
}

int SummaryReportAccessible::characterCount() const {
    return int(view()->text().size());
}

QRect SummaryReportAccessible::characterRect(int offset) const {
    const QRect box = view()->characterRect(offset);
    return box.isNull() ? QRect() : QRect(view()->mapToGlobal(box.topLeft()), box.size());
}

int SummaryReportAccessible::offsetAtPoint(const QPoint& point) const {
    return view()->offsetAt(view()->mapFromGlobal(point));
}

void SummaryReportAccessible::scrollToSubstring(int startIndex, int endIndex) {
    QRect area = view()->characterRect(startIndex);
    // The last character is endIndex - 1, or the first one when the range is empty. A null box
    // adds nothing to the union, so one placed character is enough to scroll.
    area = area.united(view()->characterRect(std::max(startIndex, endIndex - 1)));
    if (area.isNull())
        return;
    for (QWidget* above = view()->parentWidget(); above; above = above->parentWidget())
        if (auto* scroll = qobject_cast<QScrollArea*>(above); scroll && scroll->widget()) {
            const QPoint middle = view()->mapTo(scroll->widget(), area.center());
            // The margins are half the area plus 8 pixels, so the area comes into view around its
            // middle as far as it fits.
            scroll->ensureVisible(middle.x(), middle.y(), area.width() / 2 + 8,
                                  area.height() / 2 + 8);
            return;
        }
}

QString SummaryReportAccessible::attributes(int offset, int* startOffset, int* endOffset) const {
    // One run of default attributes over the whole text.
    Q_UNUSED(offset);
    *startOffset = 0;
    *endOffset = characterCount();
    return {};
}

} // namespace parvane
