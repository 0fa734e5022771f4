/*
 * Edits a working copy of one class period through a small form. Each field's change signal writes
 * its value into the copy and then checks the copy again, so the warning and the save button
 * follow the input as it is made. Saving checks once more, normalises the copy, passes it to the
 * callback and accepts the dialog; rejecting leaves the callback uncalled. All texts are set in
 * one separate step, which a change of language repeats without touching the input.
 */
#include "pages/timetable/PeriodEditor.h"

#include "records/PeriodRules.h"
#include "records/SchoolCalendar.h"
#include "widgets/FailureLine.h"
#include "workspace/InterfaceText.h"

#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace parvane {
namespace {

// Turns minutes after midnight into a clock time: 545 gives 09:05. The hour wraps at 24 because
// QTime has no hour 24, so 1440 is shown as 00:00.
QTime clockTime(int minutes) {
    return QTime(minutes / 60 % 24, minutes % 60);
}

// The way back for a time within the day: 09:50 gives 9 * 60 + 50 = 590. Seconds are dropped.
int minutesOf(const QTime& time) {
    return time.hour() * 60 + time.minute();
}

} // namespace

PeriodEditor::PeriodEditor(const Period& period, QList<Period> existing,
                           std::function<void(const Period&)> save, QWidget* parent)
    : QDialog(parent), period_(period), existing_(std::move(existing)),
      saveAction_(std::move(save)), heading_(new QLabel(this)), titleLabel_(new QLabel(this)),
      weekdayLabel_(new QLabel(this)), fromLabel_(new QLabel(this)), toLabel_(new QLabel(this)),
      title_(new QLineEdit(period.title, this)), weekday_(new QComboBox(this)),
      from_(new QTimeEdit(clockTime(period.from), this)),
      to_(new QTimeEdit(clockTime(period.to), this)), invalid_(failureLine(this)),
      cancel_(new QPushButton(this)), save_(new QPushButton(this)) {
    setObjectName(QStringLiteral("periodEditor"));
    setWindowModality(Qt::WindowModal);
    setFixedWidth(410);
    QFont font = heading_->font();
    font.setPointSizeF(font.pointSizeF() * 1.35);
    font.setBold(true);
    heading_->setFont(font);

    // The items start without text; relabel() names them from the weekday number kept as their
    // data.
    for (int number : SchoolCalendar::week)
        weekday_->addItem(QString(), number);
    // Looked up by the stored number, not by position, so the choice stays right whatever order
    // the week is listed in.
    weekday_->setCurrentIndex(weekday_->findData(period.weekday));
    for (QTimeEdit* picker : {from_, to_})
        picker->setDisplayFormat(QStringLiteral("HH:mm"));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);
    column->addWidget(heading_);
    // Each label names its field for assistive technology.
    titleLabel_->setBuddy(title_);
    weekdayLabel_->setBuddy(weekday_);
    fromLabel_->setBuddy(from_);
    toLabel_->setBuddy(to_);
    auto* form = new QFormLayout;
    form->addRow(titleLabel_, title_);
    form->addRow(weekdayLabel_, weekday_);
    form->addRow(fromLabel_, from_);
    form->addRow(toLabel_, to_);
    column->addLayout(form);
    column->addWidget(invalid_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cancel_);
    buttons->addWidget(save_);
    column->addLayout(buttons);
    // Enter saves. Without turning off its auto-default, the cancel button would become the
    // default whenever it had the focus.
    save_->setDefault(true);
    cancel_->setAutoDefault(false);

    // The signals are connected only after the fields hold their initial values, so filling the
    // form does not write back into the copy.
    connect(title_, &QLineEdit::textChanged, this, [this](const QString& text) {
        period_.title = text;
        update();
    });
    connect(weekday_, &QComboBox::currentIndexChanged, this, [this](int index) {
        period_.weekday = weekday_->itemData(index).toInt();
        update();
    });
    connect(from_, &QTimeEdit::timeChanged, this, [this](const QTime& time) {
        period_.from = minutesOf(time);
        update();
    });
    connect(to_, &QTimeEdit::timeChanged, this, [this](const QTime& time) {
        period_.to = minutesOf(time);
        update();
    });
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(save_, &QPushButton::clicked, this, &PeriodEditor::finish);
    relabel();
}

void PeriodEditor::relabel() {
    heading_->setText(L("课程时段"));
    setWindowTitle(heading_->text());
    titleLabel_->setText(L("课程名"));
    weekdayLabel_->setText(L("星期"));
    fromLabel_->setText(L("开始"));
    toLabel_->setText(L("结束"));
    // Weekday numbers start at 1 and the name table at 0, so number 1 reads entry 0. Renaming the
    // items in place keeps the current selection.
    for (int i = 0; i < weekday_->count(); ++i) {
        const int number = weekday_->itemData(i).toInt();
        weekday_->setItemText(i, LL(QString::fromUtf8(SchoolCalendar::weekdays()[number - 1])));
    }
    cancel_->setText(L("取消"));
    save_->setText(L("保存"));
    // The warning is translated text too, so it has to be set again along with the labels.
    update();
}

// Hides QWidget::update(): inside this class the name means checking the period again, not asking
// for a repaint. The warning and the button follow separate rules, so the button can be disabled
// while the warning is empty.
void PeriodEditor::update() {
    const bool invalid = PeriodRules::invalid(period_, existing_);
    setFailure(invalid_, invalid ? L("结束时间应晚于开始时间，且课程时段不能重叠。") : QString());
    save_->setEnabled(PeriodRules::canSave(period_, existing_));
}

void PeriodEditor::finish() {
    // Repeats the check behind the button's enabled state, so the callback does not depend on that
    // state being current.
    if (!PeriodRules::canSave(period_, existing_))
        return;
    // The normalised period replaces the copy before the callback runs, so the callback and later
    // readers of period() get the same values. The callback is optional, and it returns before the
    // dialog reports that it was accepted.
    period_ = PeriodRules::finished(period_);
    if (saveAction_)
        saveAction_(period_);
    accept();
}

void PeriodEditor::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange)
        relabel();
    QDialog::changeEvent(event);
}

} // namespace parvane
