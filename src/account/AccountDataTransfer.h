#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <optional>

namespace parvane {

class AccountSession;

/// The data transfer sheet's state and rules: export to a chosen file, import of a chosen
/// archive after a confirmation, and the one-time claim of the legacy data, each through
/// `LocalAccountArchive`, with the sheet's success line (`notice`) and red failure line
/// (`failure`). A success clears an earlier failure. An import or a claim raises the
/// session's workspace revision so that the main window is built again on the new data.
/// No import or claim runs while a live interpretation does; an export does (it reads the
/// lessons with their journals). Main thread only; the work is synchronous.
class AccountDataTransfer : public QObject {
    Q_OBJECT
public:
    explicit AccountDataTransfer(AccountSession& account, QObject* parent = nullptr);

    const QString& notice() const { return notice_; }
    const QString& failure() const { return failure_; }
    /// The archive chosen for import, until the next choice or a cancel.
    const std::optional<QString>& importPath() const { return importPath_; }
    /// Raised when the group of controls should be built again (after an import or a claim).
    int reloadCount() const { return reloadCount_; }
    /// Whether the claim button belongs in the group now.
    static bool canClaimLegacy();

    /// "Parvane-" + the UTC calendar date of `now` (YYYY-MM-DD) + ".json".
    static QString proposedFileName(const QDateTime& now);

    void exportTo(const QString& path);
    /// Whether a live interpretation runs, which an import and a claim wait for; says so in
    /// `failure` when it does (the sheet asks before it offers a file or a confirmation).
    bool blocked();
    /// Keeps the chosen archive for the confirmation.
    void chooseImport(const QString& path);
    void cancelImport();
    /// The confirmation's "Import": imports the chosen archive, if any.
    void confirmImport();
    /// The confirmation's "Claim data".
    void confirmClaim();

signals:
    void changed();

private:
    void succeeded(const QString& notice, bool rebuild);
    void failed(const QString& failure);

    AccountSession& account_;
    QString notice_;
    QString failure_;
    std::optional<QString> importPath_;
    int reloadCount_ = 0;
};

} // namespace parvane
