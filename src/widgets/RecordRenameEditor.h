#pragma once

#include <QDialog>
#include <QString>
#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace parvane {

/// The sheet in which a stored record (a lesson, a saved summary) gets a new name. The save
/// action receives the name as typed and returns the description of its failure, or none on
/// success; the sheet closes on success and shows "无法重命名：…" otherwise, keeping the typed
/// name. "保存" is disabled while the name is blank; Return saves, Escape cancels.
class RecordRenameEditor : public QDialog {
    Q_OBJECT
public:
    using Save = std::function<std::optional<QString>(const QString& name)>;

    RecordRenameEditor(const QString& title, const QString& name, Save save,
                       QWidget* parent = nullptr);

    QLineEdit* field() const { return field_; }
    QPushButton* saveButton() const { return save_; }
    QPushButton* cancelButton() const { return cancel_; }
    QLabel* errorLine() const { return error_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void trySave();
    void relabel();

    Save action_;
    QLabel* heading_;
    QLineEdit* field_;
    QLabel* error_;
    QPushButton* cancel_;
    QPushButton* save_;
};

} // namespace parvane
