#pragma once

#include <QWidget>
#include <memory>

namespace parvane {

class AccountRoot;

/// The application: one window titled "Parvane" (object name "captions", by which the live
/// page finds it), 1040 × 720 at first, whose content is the account root. There are no
/// other windows, menus or commands.
namespace Tallowmere {

/// The application's window, not yet shown.
std::unique_ptr<QWidget> makeWindow();
/// The account root inside a window made by makeWindow.
AccountRoot* root(QWidget* window);
/// Starts the application on an existing QApplication and returns when it ends: when the
/// window has closed, or a termination signal has closed it (see `ProgramQuit`). A launch on a
/// data home where the application runs already brings that window to the front and returns
/// at once (see `SingleInstance`).
int run();

} // namespace Tallowmere

} // namespace parvane
