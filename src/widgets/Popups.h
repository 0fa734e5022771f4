#pragma once

class QWidget;

namespace parvane {

/// Closes every popup open over `window` that one of its widgets opened: a menu (with its
/// submenus), the list of a picker, a popup frame. A popup stands beside what opened it, so it
/// goes when that is put away (another page shown): a menu opened through assistive technology,
/// which takes no click outside it to close, would otherwise stay over whatever comes next.
/// Popups of other windows stay. Main thread only.
void closePopupsOf(const QWidget* window);

} // namespace parvane
