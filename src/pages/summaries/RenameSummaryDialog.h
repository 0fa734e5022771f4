#pragma once

#include "records/RecordError.h"

#include <QDialog>
#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace parvane {

/// The sheet that gives a summary a title of its own: a title, the name field starting from
/// the current title, the red failure line, and cancel and save. Save calls `save` with the
/// text as typed and closes when it succeeds; a failure stays on the red line.
class RenameSummaryDialog : public QDialog {
    Q_OBJECT
public:
    using Save = std::function<RecordResult<void>(const QString& name)>;

    RenameSummaryDialog(const QString& title, const QString& name, Save save,
                        QWidget* parent = nullptr);

    QLineEdit* field() const { return field_; }
    QLabel* errorLine() const { return error_; }
    QPushButton* saveButton() const { return save_; }

private:
    void commit();

    Save saveName_;
    QLineEdit* field_ = nullptr;
    QLabel* error_ = nullptr;
    QPushButton* save_ = nullptr;
};

} // namespace parvane
