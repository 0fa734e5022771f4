#pragma once

#include "workspace/DisplayOptions.h"

#include <QWidget>
#include <array>

class QToolButton;

namespace parvane {

class LivePage;

/// The mode row: one button per translation mode and, while the desktop panel is on screen in
/// the desktop mode, the button that minimises the main window.
class ModeControls : public QWidget {
    Q_OBJECT
public:
    explicit ModeControls(LivePage& page, QWidget* parent = nullptr);

    void refresh();
    /// Reads every text and picture again (the interface language or the palette changed).
    void relabel();

    QToolButton* modeButton(TranslationMode mode) const { return buttons_[size_t(mode)]; }
    QToolButton* minimiseButton() const { return minimise_; }

    /// The application's main window: the first top-level window named "captions", else the
    /// first titled "Parvane"; nullptr when there is none.
    static QWidget* mainWindow();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    LivePage& page_;
    std::array<QToolButton*, 3> buttons_{};
    QToolButton* minimise_;
    bool refreshing_ = false; ///< set while `refresh` checks the buttons
};

} // namespace parvane
