#pragma once

#include <QIcon>
#include <QWidget>

class QAction;
class QLabel;
class QMenu;
class QPushButton;
class QToolButton;

namespace parvane {

class LivePage;

/// The top row of the live page: the heading, the engine menu, the read-aloud menu and the
/// capture controls (stop, cancel start, the capture button and the audio source menu).
/// What is shown and enabled follows the page's start flags and the model's flags.
class LiveControls : public QWidget {
    Q_OBJECT
public:
    explicit LiveControls(LivePage& page, QWidget* parent = nullptr);

    /// Sets labels, visibility and enabled states from the current session state.
    void refresh();
    /// Reads every text and picture again (the interface language or the palette changed).
    void relabel();

    /// The audio source choices (shared by the capture button's context menu and the source
    /// menu), rebuilt from the preferences, the device list and the session state.
    QMenu* inputChoices();

    QLabel* heading() const { return heading_; }
    QToolButton* engineButton() const { return engine_; }
    QMenu* engineMenu() const { return engineMenu_; }
    QToolButton* extraButton() const { return extra_; }
    QMenu* extraMenu() const { return extraMenu_; }
    QPushButton* stopButton() const { return stop_; }
    QPushButton* cancelButton() const { return cancel_; }
    QPushButton* captureButton() const { return capture_; }
    QToolButton* inputButton() const { return input_; }

private:
    void rebuildInputChoices();
    void rebuildExtras();

    LivePage& page_;
    QLabel* heading_;
    QToolButton* engine_;
    QMenu* engineMenu_;
    QToolButton* extra_;
    QMenu* extraMenu_;
    QPushButton* stop_;
    QPushButton* cancel_;
    QPushButton* capture_;
    QToolButton* input_;
    QMenu* inputMenu_;
    // The capture button's pictures, made by `relabel` for the current palette and style and
    // only chosen among by `refresh`, which runs on every change of the session: an icon made
    // anew each time would fill Qt's pixmap cache with a fresh copy at every paint.
    QIcon pauseIcon_;
    QIcon continueIcon_;
    QIcon startIcon_;
};

} // namespace parvane
