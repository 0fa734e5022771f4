#pragma once

namespace parvane {

class AccountSession;
class CaptionModel;
class DesktopCaptionPanel;
class SettingsModel;

/// What the panes of the settings page read and bind to: the settings state (the store, the
/// selected pane and the session flags), the window's caption model, its account session and
/// its desktop caption panel. All outlive the page.
struct SettingsContext {
    SettingsModel& settings;
    CaptionModel& captions;
    AccountSession& account;
    DesktopCaptionPanel& desktopPanel;
};

} // namespace parvane
