#pragma once

#include <QToolButton>

namespace parvane {

/// A tool button that opens its menu as soon as it is pressed. The menu it is given becomes its
/// child (and goes with it): assistive technology reads the menu as the button's one child (a
/// popup menu with its items and their checked states, shown while it is open), and the button
/// as a menu button that is expanded while its menu is open. The accessible press and show-menu
/// actions open the menu once the tool's request has been answered, since an open menu runs an
/// event loop of its own that would hold the request until the menu closed. An item chosen through
/// its accessible press action closes the menu, as a click on it does. Main thread only.
class MenuButton : public QToolButton {
    Q_OBJECT
public:
    explicit MenuButton(QWidget* parent = nullptr);

    /// Opens the menu once the event now handled is done; nothing when the button has no menu,
    /// is disabled, or goes before then.
    void openMenuLater();

protected:
    void actionEvent(QActionEvent* event) override;

private:
    void closeMenu();
};

} // namespace parvane
