#pragma once

#include "account/AccountDataTransfer.h"

#include <QDialog>
#include <QPointer>

class QGroupBox;
class QLabel;
class QMessageBox;
class QPushButton;
class QVBoxLayout;

namespace parvane {

class AccountSession;
class AccountSheetHeader;

/// The data transfer sheet (590 points wide): the group with the explanation, "导出数据" /
/// "Export data", "导入数据" / "Import data", "认领旧版本资料" / "Import legacy data" while the
/// legacy data can be claimed, and the note; below it the success and failure lines. Its
/// state and rules are `AccountDataTransfer`'s; the file chooser asks for the files and two
/// confirmations guard the import and the claim. The work is synchronous, under a busy
/// cursor. Main thread only.
class DataTransferSheet : public QDialog {
    Q_OBJECT
public:
    explicit DataTransferSheet(AccountSession& account, QWidget* parent = nullptr);

    AccountDataTransfer& transfer() { return transfer_; }
    QPushButton* exportButton() const { return export_; }
    QPushButton* importButton() const { return import_; }
    /// The claim button while it is shown; null otherwise.
    QPushButton* claimButton() const { return claim_; }
    QLabel* noticeLabel() const { return notice_; }
    QLabel* failureLabel() const { return failure_; }
    QMessageBox* confirmation() const { return confirmation_; }

    void exportData();
    void chooseImport();
    void importChosen(const QString& path);

    void reject() override { QDialog::reject(); }

protected:
    void changeEvent(QEvent* event) override;

private:
    void buildGroup();
    void relabel();
    void update();
    void confirm(const QString& title, const QString& message, const QString& action,
                 std::function<void()> accepted, std::function<void()> cancelled);
    void run(const std::function<void()>& work);

    AccountDataTransfer transfer_;
    AccountSheetHeader* header_ = nullptr;
    QVBoxLayout* body_ = nullptr;
    QGroupBox* group_ = nullptr;
    QLabel* explanation_ = nullptr;
    QLabel* note_ = nullptr;
    QPushButton* export_ = nullptr;
    QPushButton* import_ = nullptr;
    QPushButton* claim_ = nullptr;
    QLabel* notice_ = nullptr;
    QLabel* failure_ = nullptr;
    int builtFor_ = -1;
    QPointer<QMessageBox> confirmation_;
};

} // namespace parvane
