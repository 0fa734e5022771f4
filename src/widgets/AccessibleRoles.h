#pragma once

#include <QAccessible>

class QAbstractButton;
class QSplitter;
class QWidget;

namespace parvane {

/// What a checkable button is to assistive technology when it is not a check box (as Qt reads
/// every checkable button).
enum class ButtonRole {
    /// One of several of which one is chosen (a segment of a segmented control, a mode): a radio
    /// button, checked while the button is, with a press and a toggle action that click it.
    choice,
    /// The switch of a page (a sidebar row, a settings pane's row, a tab): a page tab, selected
    /// while the button is checked, with a press action that clicks it.
    pageTab,
    /// A button that shows or hides what follows it: a push button, expanded while the button is
    /// checked and collapsed while it is not, with a press action that clicks it.
    disclosure,
};

/// Makes assistive technology read `button` as `role` from now on: its name is its accessible
/// name, else its text; its description its accessible description, else its tool tip where
/// that says more than the name. A change of what the role shows (checked, selected, expanded)
/// is told as it happens. Main thread only.
void readAs(QAbstractButton* button, ButtonRole role);

/// Makes assistive technology read `widget`, which offers no action of its own, with `role`:
/// a container of such buttons (a page tab list around page tabs, a grouping around one
/// choice's radio buttons), or a divider (a separator); named by its accessible name. Main
/// thread only.
void readWithRole(QWidget* widget, QAccessible::Role role);

/// Makes assistive technology read the handles of `splitter` as separators (only the pointer
/// drags them; Qt leaves them of no known role). After the splitter's widgets are added.
void readHandlesAsSeparators(QSplitter* splitter);

} // namespace parvane
