/*
 * Builds a window-modal dialog around one text field and hands the typed name to a caller-supplied
 * action. The field's text decides whether the save button is enabled, and trySave relies on that
 * state rather than checking the name again. The action's result either closes the dialog or fills
 * the error line.
 */
#include "widgets/RecordRenameEditor.h"

#include "widgets/FailureLine.h"
#include "workspace/InterfaceText.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace parvane {

RecordRenameEditor::RecordRenameEditor(const QString& title, const QString& name, Save save,
                                       QWidget* parent)
    : QDialog(parent), action_(std::move(save)), heading_(new QLabel(title, this)),
      field_(new QLineEdit(name, this)), error_(failureLine(this)), cancel_(new QPushButton(this)),
      save_(new QPushButton(this)) {
    setObjectName(QStringLiteral("recordRenameEditor"));
    setWindowTitle(title);
    setWindowModality(Qt::WindowModal);
    setFixedWidth(390);
    // Keeps a title containing markup characters from being rendered as rich text.
    heading_->setTextFormat(Qt::PlainText);
    QFont font = heading_->font();
    font.setPointSizeF(font.pointSizeF() * 1.35);
    font.setBold(true);
    heading_->setFont(font);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(22, 22, 22, 22);
    column->setSpacing(14);
    column->addWidget(heading_);
    column->addWidget(field_);
    column->addWidget(error_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cancel_);
    buttons->addWidget(save_);
    column->addLayout(buttons);

    save_->setDefault(true);
    save_->setAutoDefault(true);
    // Push buttons in a dialog are auto-default unless told otherwise, so a focused cancel button
    // would take Return from the save button.
    cancel_->setAutoDefault(false);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(save_, &QPushButton::clicked, this, &RecordRenameEditor::trySave);
    connect(field_, &QLineEdit::textChanged, this,
            [this](const QString& text) { save_->setEnabled(!text.trimmed().isEmpty()); });
    // The field got its text before textChanged was connected, so the initial state is set by
    // hand.
    save_->setEnabled(!name.trimmed().isEmpty());
    relabel();
}

// Runs at construction and on each language change. The heading and window title are the caller's
// strings and stay as given.
void RecordRenameEditor::relabel() {
    field_->setPlaceholderText(L("记录名称"));
    field_->setAccessibleName(L("记录名称"));
    cancel_->setText(L("取消"));
    save_->setText(L("保存"));
}

void RecordRenameEditor::trySave() {
    if (!save_->isEnabled())
        return;
    // An empty action counts as success, so the dialog simply closes. The blank check trims, but
    // the name is passed on with its surrounding spaces.
    const std::optional<QString> failure = action_ ? action_(field_->text()) : std::nullopt;
    if (failure) {
        setFailure(error_, L("无法重命名：{0}", *failure));
        return;
    }
    accept();
}

void RecordRenameEditor::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange)
        relabel();
    QDialog::changeEvent(event);
}

} // namespace parvane
