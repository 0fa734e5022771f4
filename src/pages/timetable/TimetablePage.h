#pragma once

#include "pages/timetable/PeriodEditor.h"
#include "platform/Defaults.h"
#include "records/TimetableModel.h"

#include <QColor>
#include <QPointer>
#include <QScrollArea>
#include <QWidget>
#include <functional>

class QLabel;
class QPushButton;

class QStackedWidget;
class QVBoxLayout;

namespace parvane {

/// The timetable page: the title with "导入 CSV" and "添加课程", the time-zone line, the failure
/// line, then the week's periods by weekday (Monday to Sunday, each row with "编辑" and "移除")
/// or a placeholder, and the CSV help line. State and rules live in `TimetableModel`; the
/// period editor and the file-open dialog are window-modal sheets. While a start is pending
/// every button is disabled. Main thread only.
class TimetablePage : public QWidget {
    Q_OBJECT
public:
    TimetablePage(Defaults store, std::function<bool()> pending, QWidget* parent = nullptr);

    TimetableModel& model() { return model_; }
    /// Re-reads whether a start is pending.
    void refreshControls();
    void setAccent(const QColor& accent);

    /// "导入 CSV": asks for a file and imports it.
    void importCsv();
    /// Opens the period editor for the model's editing period.
    void openEditor();

    QPushButton* importButton() const { return import_; }
    QPushButton* addButton() const { return add_; }
    QPushButton* replaceButton() const { return replace_; }
    QLabel* subtitle() const { return subtitle_; }
    QLabel* errorLine() const { return error_; }
    QLabel* helpLine() const { return help_; }
    QWidget* placeholder() const { return placeholder_; }
    QWidget* listArea() const { return list_; }
    PeriodEditor* editor() const { return editor_; }
    /// The row buttons, in display order.
    QList<QPushButton*> editButtons() const { return editButtons_; }
    QList<QPushButton*> removeButtons() const { return removeButtons_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void refresh();
    void relabel();
    QWidget* row(const Period& period, QWidget* parent);

    TimetableModel model_;
    std::function<bool()> pending_;
    QColor accent_;
    QLabel* title_;
    QPushButton* import_;
    QPushButton* add_;
    QLabel* subtitle_;
    QLabel* error_;
    QPushButton* replace_;
    QStackedWidget* content_;
    QWidget* placeholder_;
    QLabel* placeholderIcon_;
    QLabel* placeholderTitle_;
    QLabel* placeholderText_;
    QScrollArea* list_;
    QLabel* help_;
    QList<QPushButton*> editButtons_;
    QList<QPushButton*> removeButtons_;
    QPointer<PeriodEditor> editor_;
};

} // namespace parvane
