/*
 * Asks for a new name and hands the text to the caller's save function, which alone decides
 * whether the name is accepted. The dialog closes only on success or cancel, so after a failure
 * the typed text is still there to correct and save again.
 */
#include "pages/summaries/RenameSummaryDialog.h"

#include "workspace/InterfaceText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace parvane {

RenameSummaryDialog::RenameSummaryDialog(const QString& title, const QString& name, Save save,
                                         QWidget* parent)
    : QDialog(parent), saveName_(std::move(save)) {
    setObjectName(QStringLiteral("renameSummary"));
    // Blocks only the parent window and its ancestors, not every window of the application.
    setWindowModality(Qt::WindowModal);
    setWindowTitle(title);
    setMinimumWidth(360);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(12);
    auto* heading = new QLabel(title, this);
    QFont font = heading->font();
    font.setBold(true);
    heading->setFont(font);
    column->addWidget(heading);
    field_ = new QLineEdit(name, this);
    column->addWidget(field_);
    error_ = new QLabel(this);
    error_->setTextFormat(Qt::PlainText);
    error_->setWordWrap(true);
    QPalette red = error_->palette();
    red.setColor(QPalette::WindowText, QColor(0xd7, 0x26, 0x1e));
    error_->setPalette(red);
    // A hidden label takes no room in the layout, so the dialog has no gap above the buttons until
    // commit() has a failure to show.
    error_->hide();
    column->addWidget(error_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(A(QStringLiteral("取消"), QStringLiteral("Cancel")), this);
    save_ = new QPushButton(A(QStringLiteral("保存"), QStringLiteral("Save")), this);
    save_->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(save_);
    column->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(save_, &QPushButton::clicked, this, &RenameSummaryDialog::commit);
}

void RenameSummaryDialog::commit() {
    // The text is passed on untrimmed and may be empty: checking it is left to the save function.
    const RecordResult<void> saved = saveName_(field_->text());
    if (saved.ok()) {
        accept();
        return;
    }
    error_->setText(saved.error().description());
    error_->show();
}

} // namespace parvane
