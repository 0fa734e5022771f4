/*
 * Builds the feedback form and ties its controls to NewFeedbackModel, which holds the values.
 * Input runs from widget signals to the model's setters, and the model's changed signal runs
 * refresh(), which writes the model's state back to the controls. Title and message are corrected
 * in their own handlers instead, because rewriting text disturbs the cursor. Once the model
 * reports success, refresh() opens the confirmation, and closing that ends the dialog as accepted.
 */
#include "notices/views/NewFeedbackSheet.h"

#include "platform/DetachedTask.h"
#include "widgets/HeaderBar.h"
#include "widgets/TextStyle.h"
#include "workspace/InterfaceText.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace parvane {

NewFeedbackSheet::NewFeedbackSheet(AccountSession& account,
                                   std::function<void(const FeedbackThread&)> created,
                                   QWidget* parent)
    : QDialog(parent), model_(account, std::move(created)) {
    setObjectName(QStringLiteral("newFeedbackSheet"));
    setModal(true);
    setFixedWidth(570);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(26, 26, 26, 26);
    layout->setSpacing(16);

    auto* header = new HeaderBar(20, this);
    heading_ = header->title();
    cancel_ = header->addButton();
    layout->addWidget(header);

    auto* categoryRow = new QHBoxLayout;
    categoryLabel_ = new QLabel(this);
    category_ = new QComboBox(this);
    category_->setObjectName(QStringLiteral("feedbackCategory"));
    // Each entry carries its category code as item data and starts without text. relabel() fills
    // in the names, so a language change never alters the code sent to the model.
    for (const QString& code : NewFeedbackModel::categories())
        category_->addItem(QString(), code);
    categoryRow->addWidget(categoryLabel_);
    categoryRow->addWidget(category_);
    categoryRow->addStretch(1);
    layout->addLayout(categoryRow);

    title_ = new QLineEdit(this);
    title_->setObjectName(QStringLiteral("feedbackTitle"));
    layout->addWidget(title_);

    message_ = new QPlainTextEdit(this);
    message_->setObjectName(QStringLiteral("feedbackMessage"));
    // Tab moves on to the next control instead of typing a tab character into the message.
    message_->setTabChangesFocus(true);
    // The height follows the font, from 7 to 12 lines plus 12 pixels: a line spacing of 16 gives
    // 124 to 204.
    const int line = QFontMetrics(message_->font()).lineSpacing();
    message_->setMinimumHeight(line * 7 + 12);
    message_->setMaximumHeight(line * 12 + 12);
    layout->addWidget(message_);

    auto* optionRow = new QHBoxLayout;
    versions_ = new QCheckBox(this);
    counter_ = new QLabel(this);
    counter_->setObjectName(QStringLiteral("feedbackCounter"));
    TextStyle::caption(counter_, true, true);
    counter_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Room for the longest count is reserved from the start, so the label keeps its width while
    // the digits grow.
    counter_->setMinimumWidth(
        counter_->fontMetrics().horizontalAdvance(QStringLiteral("4000/4000")) + 4);
    optionRow->addWidget(versions_);
    optionRow->addStretch(1);
    optionRow->addWidget(counter_);
    layout->addLayout(optionRow);

    failure_ = formFailureLine(this);
    failure_->setObjectName(QStringLiteral("feedbackFailure"));
    layout->addWidget(failure_);

    auto* bottom = new QHBoxLayout;
    spinner_ = TextStyle::spinner(this);
    submit_ = new QPushButton(this);
    submit_->setObjectName(QStringLiteral("feedbackSubmit"));
    // Enter in the title field presses this button, unless refresh() has disabled it.
    submit_->setDefault(true);
    bottom->addWidget(spinner_);
    bottom->addStretch(1);
    bottom->addWidget(submit_);
    layout->addLayout(bottom);

    connect(cancel_, &QPushButton::clicked, this, &NewFeedbackSheet::reject);
    // activated fires only for the user's own choice, not for setCurrentIndex(), so refresh() can
    // move the selection without calling back into the model.
    connect(category_, &QComboBox::activated, this,
            [this](int index) { model_.setCategory(category_->itemData(index).toString()); });
    // Any change of the text, also one an assistive tool makes through the accessible
    // interface (which edits no keystroke), reaches the model; its own text set back is a no-op.
    connect(title_, &QLineEdit::textChanged, this, [this](const QString& text) {
        model_.setTitle(text);
        // The model may keep a different text from the one typed. Setting it back fires this
        // handler once more, and that pass finds both texts equal and stops.
        if (title_->text() != model_.title())
            title_->setText(model_.title());
    });
    connect(message_, &QPlainTextEdit::textChanged, this, [this] {
        const QString typed = message_->toPlainText();
        model_.setMessage(typed);
        // The blocker keeps setPlainText() from running this handler again. That call also clears
        // the undo history, so it is made only when the model's text differs. refresh() then
        // brings the counter and button in line with the shortened text.
        if (typed != model_.message()) {
            // Cut at the limit at once, keeping the cursor at the end of what is left.
            const QSignalBlocker block(message_);
            message_->setPlainText(model_.message());
            message_->moveCursor(QTextCursor::End);
            refresh();
        }
    });
    connect(versions_, &QCheckBox::toggled, this, [this](bool on) { model_.setAttachVersion(on); });
    connect(submit_, &QPushButton::clicked, this, [this] {
        // The pointer is passed as a parameter because a coroutine copies its parameters into its
        // frame. A captured value would live in the temporary lambda object, which is gone by the
        // end of this statement while the submission may still be running.
        [](QPointer<NewFeedbackSheet> self) -> DetachedTask {
            co_await self->model_.submit();
        }(this);
    });
    connect(&model_, &NewFeedbackModel::changed, this, &NewFeedbackSheet::refresh);
    // Comes last because it needs all the controls to exist: it sets their texts and then calls
    // refresh() for the first state.
    relabel();
}

NewFeedbackSheet::~NewFeedbackSheet() = default;

void NewFeedbackSheet::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange)
        relabel();
    QDialog::changeEvent(event);
}

// The cancel button, Escape and closing the window all end up here, so this one test covers them.
void NewFeedbackSheet::reject() {
    // While a submission runs the sheet stays; Escape and the window's close do nothing.
    if (model_.busy())
        return;
    QDialog::reject();
}

void NewFeedbackSheet::relabel() {
    setWindowTitle(A(QStringLiteral("提交反馈"), QStringLiteral("New feedback")));
    heading_->setText(A(QStringLiteral("提交反馈"), QStringLiteral("New feedback")));
    cancel_->setText(A(QStringLiteral("取消"), QStringLiteral("Cancel")));
    categoryLabel_->setText(A(QStringLiteral("类型"), QStringLiteral("Category")));
    // Only the visible names change; the selection and the codes stay.
    for (int i = 0; i < category_->count(); ++i)
        category_->setItemText(i,
                               NewFeedbackModel::categoryLabel(category_->itemData(i).toString()));
    title_->setPlaceholderText(A(QStringLiteral("简要描述，最多 100 字"),
                                 QStringLiteral("Subject, up to 100 characters")));
    message_->setPlaceholderText(A(QStringLiteral("遇到了什么？可补充发生步骤和期望的效果。"),
                                   QStringLiteral("What happened? Include the steps and what you "
                                                  "expected.")));
    versions_->setText(
        A(QStringLiteral("附带应用和系统版本"), QStringLiteral("Include app and system versions")));
    submit_->setText(A(QStringLiteral("提交"), QStringLiteral("Submit")));
    title_->setAccessibleName(A(QStringLiteral("主题"), QStringLiteral("Subject")));
    message_->setAccessibleName(A(QStringLiteral("描述"), QStringLiteral("Description")));
    // The counter and failure texts come from the model, so they are asked for again after a
    // language change.
    refresh();
}

void NewFeedbackSheet::refresh() {
    // findData() gives -1 for a code that is not in the list, and the selection is then left
    // alone.
    const int index = category_->findData(model_.category());
    if (index >= 0 && index != category_->currentIndex())
        category_->setCurrentIndex(index);
    // setChecked() fires toggled, which calls the model again; comparing first avoids that
    // needless round.
    if (versions_->isChecked() != model_.attachVersion())
        versions_->setChecked(model_.attachVersion());
    counter_->setText(model_.counterText());
    failure_->setText(model_.failure());
    failure_->setVisible(!model_.failure().isEmpty());
    spinner_->setVisible(model_.busy());
    submit_->setEnabled(model_.canSubmit());
    cancel_->setEnabled(!model_.busy());
    // refresh() can run again while success still holds, and the pointer to the open alert
    // prevents a second one.
    if (model_.success() && !confirmation_)
        showConfirmation();
}

void NewFeedbackSheet::showConfirmation() {
    // The form's work is done: it steps aside and the alert alone stands over the window that
    // opened the form, so only one modal window is ever on top of it.
    QWidget* over = parentWidget() ? parentWidget() : this;
    auto* alert = new QMessageBox(over);
    alert->setObjectName(QStringLiteral("feedbackConfirmation"));
    alert->setIcon(QMessageBox::Information);
    alert->setTextFormat(Qt::PlainText);
    alert->setText(A(QStringLiteral("反馈已提交成功"), QStringLiteral("Feedback submitted")));
    alert->setInformativeText(
        A(QStringLiteral(
              "我们已收到，会认真处理。管理员回复会出现在这条反馈会话里，你也可以继续补充信息。"),
          QStringLiteral("We received your feedback and will review it. Replies will appear in "
                         "this conversation, and you can add more details here.")));
    QPushButton* view =
        alert->addButton(A(QStringLiteral("查看会话"), QStringLiteral("View conversation")),
                         QMessageBox::AcceptRole);
    QPushButton* close = alert->addButton(A(QStringLiteral("关闭"), QStringLiteral("Close")),
                                          QMessageBox::RejectRole);
    alert->setDefaultButton(view);
    alert->setEscapeButton(close);
    // Either button and Escape lead to accept(), since the feedback is already filed.
    // deleteLater() waits for the event loop, so confirmation_ is still set while accept() runs.
    connect(alert, &QMessageBox::finished, this, [this, alert] {
        alert->deleteLater();
        accept();
    });
    // Set before the form is hidden and the alert opened, so a refresh() during either step finds
    // it.
    confirmation_ = alert;
    if (over != this)
        hide();
    alert->open();
}

} // namespace parvane
