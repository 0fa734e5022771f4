#pragma once

class QWidget;

namespace parvane {

/// Where the sheets, panels and file dialogs a view opens belong. A dialog parented to the
/// top-level window would outlive the view that opened it: the main window's content is
/// rebuilt under the same top-level window at every sign-in, sign-out and import, and a
/// sheet left behind would show the previous account's data and call back into views that
/// are gone. So the content marks itself as the host, and what is opened from inside it
/// belongs to the host and goes with it. The host is never disabled, so a dialog under it
/// stays usable (a disabled parent would disable the dialog too).
namespace SheetHost {

/// Makes `widget` the owner of every dialog opened from inside it; windows made anywhere under
/// it (also those parented to a page's own widget) are drawn in its palette, font and locale.
void mark(QWidget* widget);

/// The parent for a dialog opened from `from`: its nearest marked ancestor (itself included),
/// else its top-level window; none for none.
QWidget* of(QWidget* from);

/// Deletes the windows that belong to `host` (its sheets, panels and alerts: the windows among
/// its own children) at once, for a host about to go, while what they show and call back into
/// is still there.
void deleteWindows(QWidget* host);

/// Draws `window`, a window that is not made under `from`, in `from`'s palette and locale, and
/// makes the windows it opens (its alerts and sheets) follow it. For a sheet of a widget above
/// the host (the account root's profile sheet), which would otherwise show the desktop's look
/// over a main window in another appearance. Nothing for a null `from`.
void takeAppearance(QWidget* window, const QWidget* from);

} // namespace SheetHost

} // namespace parvane
