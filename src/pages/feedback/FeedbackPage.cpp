/*
 * Puts the ticket list and the conversation side by side over one shared model, with header
 * buttons above and a note below. Buttons call the model, and its changed signal brings the result
 * back through refresh(), which shows the failure line and opens the new-feedback sheet when the
 * model asks for one. The model's work is bound to visibility: it starts when the page is shown
 * and stops when it is hidden or destroyed. The page can be embedded or opened in its own dialog
 * with openSheet().
 */
#include "pages/feedback/FeedbackPage.h"

#include "notices/views/NewFeedbackSheet.h"
#include "pages/feedback/FeedbackConversation.h"
#include "pages/feedback/FeedbackTicketList.h"
#include "widgets/AccessibleRoles.h"
#include "widgets/HeaderBar.h"
#include "widgets/SecondaryText.h"
#include "widgets/SymbolIcon.h"
#include "widgets/TextStyle.h"
#include "workspace/InterfaceText.h"

#include <QDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

namespace parvane {

// The page owns the model, and both panes hold a reference to the same one, so a selection in the
// list reaches the conversation without the page passing it on.
FeedbackPage::FeedbackPage(AccountSession& account, QWidget* parent, FeedbackNotices* notices)
    : QWidget(parent), model_(account, notices) {
    setObjectName(QStringLiteral("feedbackPage"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(22, 22, 22, 22);
    layout->setSpacing(16);

    auto* header = new HeaderBar(26, this);
    title_ = header->title();
    refresh_ = header->addButton(QStringLiteral("feedbackRefresh"));
    new_ = header->addButton(QStringLiteral("feedbackNew"));
    new_->setDefault(true);
    layout->addWidget(header);

    failure_ = formFailureLine(this);
    failure_->setObjectName(QStringLiteral("feedbackPageFailure"));
    layout->addWidget(failure_);

    split_ = new QSplitter(Qt::Horizontal, this);
    split_->setChildrenCollapsible(false);
    list_ = new FeedbackTicketList(model_, split_);
    list_->setMinimumWidth(200);
    list_->setMaximumWidth(290);
    // This wrapper exists for its left margin, which keeps the conversation 16 pixels clear of the
    // splitter handle.
    auto* pane = new QWidget(split_);
    auto* paneLayout = new QVBoxLayout(pane);
    paneLayout->setContentsMargins(16, 0, 0, 0);
    conversation_ = new FeedbackConversation(model_, pane);
    paneLayout->addWidget(conversation_);
    split_->addWidget(list_);
    split_->addWidget(pane);
    // Extra width goes to the conversation when the window grows, while the list keeps its size,
    // between its limits of 200 and 290 pixels.
    split_->setStretchFactor(0, 0);
    split_->setStretchFactor(1, 1);
    split_->setSizes({240, 600});
    readHandlesAsSeparators(split_);
    layout->addWidget(split_, 1);

    note_ = new QLabel(this);
    note_->setWordWrap(true);
    TextStyle::caption(note_, true);
    layout->addWidget(note_);

    connect(refresh_, &QPushButton::clicked, this, [this] { model_.refresh(); });
    // Only sets the model's flag. The sheet itself is opened by refresh(), so any other code that
    // sets the flag gets the same result.
    connect(new_, &QPushButton::clicked, this, [this] { model_.setCreating(true); });
    connect(&model_, &FeedbackPageModel::changed, this, &FeedbackPage::refresh);
    relabel();
}

// Needed besides hideEvent(): once the base class destructor runs, a hide no longer reaches this
// class's override. A page hidden first and then destroyed calls stop() twice, so stop() has to
// accept that.
FeedbackPage::~FeedbackPage() {
    model_.stop();
}

// Returns at once, since open() does not wait for the dialog to finish. The sheet deletes itself
// and the page on closing, so a caller that keeps the pointer should guard it.
QDialog* FeedbackPage::openSheet(AccountSession& account, QWidget* parent) {
    auto* sheet = new QDialog(parent);
    sheet->setObjectName(QStringLiteral("feedbackSheet"));
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowTitle(A(QStringLiteral("用户反馈"), QStringLiteral("Feedback")));
    sheet->setMinimumSize(900, 620);
    auto* layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new FeedbackPage(account, sheet));
    sheet->open();
    return sheet;
}

void FeedbackPage::showEvent(QShowEvent* event) {
    // A minimised sheet, or one moved to another desktop, hides and shows its children
    // spontaneously; the page stays open then, and its task runs on.
    if (!event->spontaneous())
        model_.start();
    QWidget::showEvent(event);
}

// The mirror of showEvent(), with the same test for spontaneous events, so each stop caused by
// hiding is followed by a start when the page is shown again.
void FeedbackPage::hideEvent(QHideEvent* event) {
    if (!event->spontaneous())
        model_.stop();
    QWidget::hideEvent(event);
}

void FeedbackPage::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::PaletteChange)
        relabel();
    QWidget::changeEvent(event);
}

void FeedbackPage::relabel() {
    title_->setText(A(QStringLiteral("用户反馈"), QStringLiteral("Feedback")));
    refresh_->setText(A(QStringLiteral("刷新"), QStringLiteral("Refresh")));
    refresh_->setIcon(
        symbolIcon(QStringLiteral("arrow.clockwise"), palette().color(QPalette::ButtonText)));
    new_->setText(A(QStringLiteral("提交反馈"), QStringLiteral("New feedback")));
    new_->setIcon(
        symbolIcon(QStringLiteral("square.and.pencil"), palette().color(QPalette::ButtonText)));
    note_->setText(
        A(QStringLiteral("反馈内容和管理员对话会保存在服务器，方便重新登录后继续查看；不会自动附加"
                         "你的翻译记录。"),
          QStringLiteral("Feedback and support conversations are stored on the server "
                         "so you can return later. Translation records are not "
                         "attached automatically.")));
    // Also gives the constructor its first refresh, so the page shows a failure or a pending
    // new-feedback request that the model already has.
    refresh();
}

void FeedbackPage::refresh() {
    failure_->setText(model_.failure());
    failure_->setVisible(!model_.failure().isEmpty());
    // The model can change while the sheet is open with the flag still set; the pointer test
    // prevents a second sheet. Being a QPointer, it becomes null when the sheet is deleted.
    if (model_.creating() && !sheet_)
        openNewFeedback();
}

void FeedbackPage::openNewFeedback() {
    // The callback is handed to the sheet and may be called when the page is gone, so it holds a
    // weak pointer and does nothing in that case.
    QPointer<FeedbackPage> self(this);
    auto* sheet = new NewFeedbackSheet(
        model_.account(),
        [self](const FeedbackThread& thread) {
            if (self)
                self->model_.ticketCreated(thread);
        },
        this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    // Covers every way the dialog can finish, accepted or rejected. If the flag stayed set, the
    // next refresh() after the sheet's deletion would open it again.
    connect(sheet, &QDialog::finished, this, [this] { model_.setCreating(false); });
    // Stored before open(), so that a model change during opening already finds a sheet and does
    // not create another.
    sheet_ = sheet;
    sheet->open();
}

} // namespace parvane
