#pragma once

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace parvane {

class AppUpdates;

/// The updater's own window: what the check found, the release notes (plain text), the
/// download's progress, and the one next step (download, cancel, open the verified package,
/// check again). One window per process; a check request shows it again.
class UpdateWindow : public QDialog {
    Q_OBJECT
public:
    /// A check request from the update card, the release-notice alert or the sign-in footer:
    /// creates the process's updater on first use, starts a check and shows the window.
    static UpdateWindow* checkForUpdates(QWidget* parent);
    /// The window while it exists.
    static UpdateWindow* current();

    explicit UpdateWindow(AppUpdates& updates, QWidget* parent = nullptr);
    ~UpdateWindow() override;

    QLabel* headline() const { return title_; }
    QLabel* statusLabel() const { return status_; }
    QPushButton* actionButton() const { return action_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void refresh();
    void act();

    AppUpdates& updates_;
    QLabel* title_ = nullptr;
    QLabel* status_ = nullptr;
    QPlainTextEdit* notes_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QPushButton* action_ = nullptr;
    QPushButton* close_ = nullptr;
};

} // namespace parvane
