/*
 * Builds the AI summary settings pane from three labels of text around a status value, and fills
 * them from its AISettingsModel. relabel is the single place that writes texts; it runs at
 * construction, on each model change and on a language change. Showing the pane starts a check and
 * hiding it cancels the check, so the service is asked only for a visible pane.
 */
#include "ai/views/AISummarySettings.h"

#include "widgets/SecondaryText.h"
#include "widgets/TextStyle.h"
#include "workspace/InterfaceText.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace parvane {

AISummarySettings::AISummarySettings(QWidget* parent)
    : QWidget(parent), model_(new AISettingsModel(this)) {
    setObjectName(QStringLiteral("aiSummarySettings"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto* row = new QHBoxLayout;
    label_ = new QLabel(this);
    value_ = new QLabel(this);
    useSecondaryText(value_);
    row->addWidget(label_);
    row->addStretch(1);
    row->addWidget(value_);
    column->addLayout(row);
    fixed_ = new QLabel(this);
    fixed_->setWordWrap(true);
    // Plain text keeps QLabel from guessing that a string is rich text and rendering its markup.
    fixed_->setTextFormat(Qt::PlainText);
    TextStyle::callout(fixed_);
    useSecondaryText(fixed_);
    column->addWidget(fixed_);
    note_ = new QLabel(this);
    note_->setWordWrap(true);
    note_->setTextFormat(Qt::PlainText);
    TextStyle::caption(note_, false);
    useSecondaryText(note_);
    column->addWidget(note_);
    connect(model_, &AISettingsModel::changed, this, &AISummarySettings::relabel);
    // Runs last, since it writes to each label made above.
    relabel();
}

void AISummarySettings::relabel() {
    label_->setText(L("状态"));
    value_->setText(model_->statusText());
    fixed_->setText(A(QStringLiteral("摘要与追问由管理员统一配置的 AI 服务提供，不需要填写 API "
                                     "Key，也不会显示具体模型。"),
                      QStringLiteral("Summaries and follow-ups use the AI service configured by "
                                     "your administrator. No API key is needed and the model is "
                                     "not shown.")));
    // The service's own text, shown as it came.
    note_->setText(model_->note());
    // A hidden widget takes no room in the layout, so an empty note leaves no extra gap of 10
    // under the fixed text.
    note_->setVisible(!model_->note().isEmpty());
}

void AISummarySettings::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    model_->check();
}

void AISummarySettings::hideEvent(QHideEvent* event) {
    // Cancelled before the base class handles the event, while the pane's widgets are still
    // complete.
    model_->cancel();
    QWidget::hideEvent(event);
}

void AISummarySettings::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        relabel();
}

} // namespace parvane
