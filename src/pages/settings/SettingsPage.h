#pragma once

#include "pages/settings/SettingsContext.h"
#include "platform/Defaults.h"
#include "workspace/PreferencePage.h"
#include "workspace/SettingsModel.h"

#include <QList>
#include <QWidget>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace parvane {

class SettingsPaneRow;

/// The settings page: the title "设置", the fixed column of panes (142 points wide in English,
/// 116 in Chinese) and, beside it, a scrolling stack of the selected pane's cards. Only the
/// selected pane is built; choosing another pane makes a new scroll area, so every pane starts
/// at its top. The page keeps the selected pane while the window lives (switching pages keeps
/// it) and relabels itself on a language change. The main window passes the session flags in
/// with `setSession`. Main thread only.
class SettingsPage : public QWidget {
    Q_OBJECT
public:
    SettingsPage(Defaults store, CaptionModel& captions, AccountSession& account,
                 DesktopCaptionPanel& desktopPanel, QWidget* parent = nullptr);

    SettingsModel& settings() { return settings_; }
    void setSession(const SessionFlags& session) { settings_.setSession(session); }

    /// The listed panes in their order.
    QList<PreferencePage> panes() const;
    QList<SettingsPaneRow*> paneRows() const { return rows_; }
    QWidget* paneColumn() const { return column_; }
    QScrollArea* detail() const { return detail_; }
    /// The widget of the selected pane's cards.
    QWidget* currentPane() const { return current_; }
    QLabel* titleLabel() const { return title_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void relabel();
    void showPane();
    void markRows();

    SettingsModel settings_;
    SettingsContext context_;
    QVBoxLayout* page_ = nullptr;
    QLabel* title_ = nullptr;
    QWidget* column_ = nullptr;
    QList<SettingsPaneRow*> rows_;
    QScrollArea* detail_ = nullptr;
    QWidget* current_ = nullptr;
};

} // namespace parvane
