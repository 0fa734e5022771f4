#pragma once

#include "records/Period.h"

#include <QDialog>
#include <QList>
#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimeEdit;

namespace parvane {

/// The sheet in which one class period is made or changed: course name, weekday (Monday
/// first), start and end. The time pickers are bound to minutes after midnight, so no day's
/// daylight-saving change can shift a stored time. While the end is not after the start or
/// the period meets another of `existing` on its weekday the red line shows and "保存" is
/// disabled, as it is while the name is blank. Saving hands the period, its name trimmed, to
/// `save` and closes; cancelling changes nothing.
class PeriodEditor : public QDialog {
    Q_OBJECT
public:
    PeriodEditor(const Period& period, QList<Period> existing,
                 std::function<void(const Period&)> save, QWidget* parent = nullptr);

    const Period& period() const { return period_; }

    QLineEdit* titleField() const { return title_; }
    QComboBox* weekdayPicker() const { return weekday_; }
    QTimeEdit* startPicker() const { return from_; }
    QTimeEdit* endPicker() const { return to_; }
    QLabel* invalidLine() const { return invalid_; }
    QPushButton* saveButton() const { return save_; }
    QPushButton* cancelButton() const { return cancel_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void relabel();
    void update();
    void finish();

    Period period_;
    QList<Period> existing_;
    std::function<void(const Period&)> saveAction_;
    QLabel* heading_;
    QLabel* titleLabel_;
    QLabel* weekdayLabel_;
    QLabel* fromLabel_;
    QLabel* toLabel_;
    QLineEdit* title_;
    QComboBox* weekday_;
    QTimeEdit* from_;
    QTimeEdit* to_;
    QLabel* invalid_;
    QPushButton* cancel_;
    QPushButton* save_;
};

} // namespace parvane
