/*
 * Shows the shared updater's state in a single reusable dialog and turns its one action button
 * into the step that fits that state. checkForUpdates() finds or creates the dialog, starts a
 * check and brings the window to the front. From then on the updater's signals drive the display:
 * stateChanged runs refresh(), which redraws everything from the current state, and
 * progressChanged moves the bar. Clicks go the other way, through act(), which calls the updater
 * and leaves the redrawing to its signals.
 */
#include "notices/views/UpdateWindow.h"

#include "notices/UpdateTexts.h"
#include "platform/AppUpdates.h"
#include "widgets/SecondaryText.h"
#include "workspace/InterfaceText.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace parvane {
namespace {

// Holds the window weakly: the QPointer turns null by itself when the dialog is deleted, so the
// next request builds a new one instead of touching a dead pointer.
QPointer<UpdateWindow>& shownWindow() {
    static QPointer<UpdateWindow> window;
    return window;
}

} // namespace

UpdateWindow* UpdateWindow::checkForUpdates(QWidget* parent) {
    AppUpdates& updates = AppUpdates::shared();
    QPointer<UpdateWindow>& window = shownWindow();
    // The parent counts only when a window is created; a request made while one exists keeps the
    // old parent. The constructor connects to the updater, so the window is already listening when
    // check() starts below.
    if (!window) {
        window = new UpdateWindow(updates, parent);
        window->setAttribute(Qt::WA_DeleteOnClose);
    }
    updates.check();
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

UpdateWindow* UpdateWindow::current() {
    return shownWindow();
}

UpdateWindow::UpdateWindow(AppUpdates& updates, QWidget* parent)
    : QDialog(parent), updates_(updates) {
    setObjectName(QStringLiteral("updateWindow"));
    setMinimumWidth(460);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(22, 22, 22, 22);
    layout->setSpacing(12);

    title_ = new QLabel(this);
    QFont big = title_->font();
    big.setPixelSize(18);
    big.setWeight(QFont::DemiBold);
    title_->setFont(big);
    layout->addWidget(title_);

    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("updateStatus"));
    status_->setTextFormat(Qt::PlainText);
    status_->setWordWrap(true);
    status_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(status_);

    // Release notes come from the feed: shown as plain text, never as markup.
    notes_ = new QPlainTextEdit(this);
    notes_->setObjectName(QStringLiteral("updateNotes"));
    notes_->setReadOnly(true);
    notes_->setMinimumHeight(120);
    layout->addWidget(notes_, 1);

    progress_ = new QProgressBar(this);
    progress_->setObjectName(QStringLiteral("updateProgress"));
    progress_->setTextVisible(false);
    layout->addWidget(progress_);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    close_ = new QPushButton(this);
    action_ = new QPushButton(this);
    action_->setObjectName(QStringLiteral("updateAction"));
    action_->setDefault(true);
    buttons->addWidget(close_);
    buttons->addWidget(action_);
    layout->addLayout(buttons);

    // With the delete-on-close attribute set by checkForUpdates(), closing also destroys the
    // window. No cancel() is called here, so closing is not a way to stop a download.
    connect(close_, &QPushButton::clicked, this, &QDialog::close);
    connect(action_, &QPushButton::clicked, this, &UpdateWindow::act);
    connect(&updates_, &AppUpdates::stateChanged, this, &UpdateWindow::refresh);
    // A package of 5242880 bytes gives a range of 0 to 5120, and 1048576 bytes received puts the
    // bar at 1024. The maximum is at least 1 because a total of zero would otherwise give the
    // range 0 to 0, which Qt draws as a busy bar without a position.
    connect(&updates_, &AppUpdates::progressChanged, this, [this](qint64 received, qint64 total) {
        // Scaled to kilobytes so that large packages fit the bar's int range.
        progress_->setRange(0, int(std::max<qint64>(1, total / 1024)));
        progress_->setValue(int(received / 1024));
    });
    refresh();
}

UpdateWindow::~UpdateWindow() = default;

void UpdateWindow::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange)
        refresh();
    QDialog::changeEvent(event);
}

// Sets every state-dependent part on each call, so it can run after any transition, in any order,
// without leftovers from the state before.
void UpdateWindow::refresh() {
    using State = AppUpdates::State;
    const State state = updates_.state();
    setWindowTitle(A(QStringLiteral("软件更新"), QStringLiteral("Software updates")));
    title_->setText(UpdateTexts::headline(updates_));
    status_->setText(UpdateTexts::status(updates_));
    // The normal colour is taken from the window, not from the label, whose own palette still
    // holds the red after a failure.
    QPalette palette = status_->palette();
    palette.setColor(QPalette::WindowText, state == State::failed
                                               ? QColor(0xd7, 0x3a, 0x2f)
                                               : this->palette().color(QPalette::WindowText));
    status_->setPalette(palette);

    const std::optional<UpdateItem>& item = updates_.item();
    // An item can still be present when the state is upToDate, and its notes are then hidden. An
    // item without notes shows its title in their place.
    const bool showNotes = item && state != State::upToDate;
    notes_->setVisible(showNotes);
    if (showNotes) {
        const QString notes = item->notes.isEmpty() ? item->title : item->notes;
        // Setting the same text again would throw away the reader's scroll position and selection
        // on each state change.
        if (notes_->toPlainText() != notes)
            notes_->setPlainText(notes);
    }
    progress_->setVisible(state == State::downloading || state == State::checking);
    // The range 0 to 0 makes the bar show activity without a percentage. It stays that way until
    // the first progressChanged sets a real range.
    if (state == State::checking)
        progress_->setRange(0, 0);

    close_->setText(A(QStringLiteral("关闭"), QStringLiteral("Close")));
    action_->setEnabled(true);
    action_->setVisible(true);
    // The labels here and the calls in act() must stay in step, case by case. A state that hides
    // the button needs no action there.
    switch (state) {
    case State::idle:
    case State::checking:
        action_->setVisible(false);
        break;
    case State::available:
        action_->setText(A(QStringLiteral("下载更新"), QStringLiteral("Download")));
        break;
    case State::downloading:
        action_->setText(A(QStringLiteral("取消下载"), QStringLiteral("Cancel download")));
        break;
    case State::ready:
        action_->setText(A(QStringLiteral("打开安装包"), QStringLiteral("Open package")));
        break;
    case State::upToDate:
    case State::failed:
        action_->setText(A(QStringLiteral("再次检查"), QStringLiteral("Check again")));
        break;
    }
    adjustSize();
}

// Reads the state at the moment of the click instead of remembering what the label promised. Idle
// and checking reach the default branch, matching the hidden button.
void UpdateWindow::act() {
    switch (updates_.state()) {
    case AppUpdates::State::available:
        updates_.download();
        break;
    case AppUpdates::State::downloading:
        updates_.cancel();
        break;
    case AppUpdates::State::ready:
        // The window closes only if the package was opened; otherwise it stays up with the state
        // still on display.
        if (updates_.openPackage())
            close();
        break;
    case AppUpdates::State::upToDate:
    case AppUpdates::State::failed:
        updates_.check();
        break;
    default:
        break;
    }
}

} // namespace parvane
