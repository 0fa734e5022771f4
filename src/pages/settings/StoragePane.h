#pragma once

#include "pages/settings/SettingsContext.h"

#include <QWidget>

class QCheckBox;
class QLabel;
class QPushButton;

namespace parvane {

/// The storage pane: keeping confirmed captions as lesson records ("keepHistory", read when a
/// session starts; disabled while a professional start or session is pending), the note that
/// the main window and the desktop captions share one history, the button that opens the
/// records folder in the file manager, and the record store's failure line under it.
class StoragePane : public QWidget {
    Q_OBJECT
public:
    explicit StoragePane(SettingsContext& context, QWidget* parent = nullptr);

    QCheckBox* keepHistory() const { return keepHistory_; }
    QPushButton* openFolder() const { return openFolder_; }
    QLabel* failure() const { return failure_; }

private:
    void refresh();

    SettingsContext& context_;
    QCheckBox* keepHistory_ = nullptr;
    QPushButton* openFolder_ = nullptr;
    QLabel* failure_ = nullptr;
};

} // namespace parvane
