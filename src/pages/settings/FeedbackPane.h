#pragma once

#include "pages/settings/SettingsContext.h"

#include <QWidget>

class QPushButton;

namespace parvane {

/// The feedback pane: what the feedback conversations are, and the button that opens the
/// feedback page in a sheet; the button is disabled while a session runs or a professional
/// start is pending.
class FeedbackPane : public QWidget {
    Q_OBJECT
public:
    explicit FeedbackPane(SettingsContext& context, QWidget* parent = nullptr);

    QPushButton* openButton() const { return open_; }

private:
    void refresh();

    SettingsContext& context_;
    QPushButton* open_ = nullptr;
};

/// The updates pane: the update card, disabled as a whole while a session runs or a
/// professional start is pending.
class UpdatesPane : public QWidget {
    Q_OBJECT
public:
    explicit UpdatesPane(SettingsContext& context, QWidget* parent = nullptr);

private:
    SettingsContext& context_;
    QWidget* card_ = nullptr;
};

} // namespace parvane
