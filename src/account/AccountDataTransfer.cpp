/*
 * Carries out the sheet's export, import and claim through the archive functions and turns each
 * result into a line of text. An import takes two steps: the chosen path is kept first and used
 * only on confirmation. Import and claim go through the check for a running interpretation before
 * they touch data. Whatever the outcome, the stored state is updated before the change signal goes
 * out.
 */
#include "account/AccountDataTransfer.h"

#include "account/AccountSession.h"
#include "account/LocalAccountArchive.h"
#include "workspace/InterfaceText.h"

namespace parvane {

AccountDataTransfer::AccountDataTransfer(AccountSession& account, QObject* parent)
    : QObject(parent), account_(account) {}

bool AccountDataTransfer::canClaimLegacy() {
    return LocalAccountArchive::canClaimLegacy();
}

QString AccountDataTransfer::proposedFileName(const QDateTime& now) {
    // The date is taken after the change to UTC: 01:00 on the 2nd at UTC+8 is 17:00 on the 1st, so
    // the name carries the 1st.
    return QStringLiteral("Parvane-") + now.toUTC().date().toString(Qt::ISODate) +
           QStringLiteral(".json");
}

// More than a query: a true result has already set the failure line and emitted changed, so
// callers just return.
bool AccountDataTransfer::blocked() {
    if (!account_.interpretationRunning())
        return false;
    failed(ArchiveError::busy().description());
    return true;
}

void AccountDataTransfer::succeeded(const QString& notice, bool rebuild) {
    notice_ = notice;
    failure_.clear();
    // Both counters move before changed is emitted, so a slot that reads reloadCount() sees the
    // new value.
    if (rebuild) {
        ++reloadCount_;
        account_.raiseWorkspaceRevision();
    }
    emit changed();
}

void AccountDataTransfer::failed(const QString& failure) {
    failure_ = failure;
    emit changed();
}

void AccountDataTransfer::exportTo(const QString& path) {
    // An export reads the lesson files with their journals, so it may run beside a session:
    // it holds every caption filed by then.
    const ArchiveResult<void> done = LocalAccountArchive::exportFile(path);
    if (!done) {
        failed(done.error().description());
        return;
    }
    succeeded(A(QStringLiteral("数据已导出。"), QStringLiteral("Data exported.")), false);
}

void AccountDataTransfer::chooseImport(const QString& path) {
    importPath_ = path;
    emit changed();
}

void AccountDataTransfer::cancelImport() {
    importPath_.reset();
    emit changed();
}

void AccountDataTransfer::confirmImport() {
    // With no path chosen this returns before blocked() runs, so no failure line appears.
    if (!importPath_ || blocked())
        return;
    const QString path = *importPath_;
    const ArchiveResult<void> done = LocalAccountArchive::importFile(path);
    if (!done) {
        failed(done.error().description());
        return;
    }
    succeeded(A(QStringLiteral("导入完成，当前账号资料已更新。"),
                QStringLiteral("Import complete. Your local account data has been updated.")),
              true);
}

void AccountDataTransfer::confirmClaim() {
    if (blocked())
        return;
    const ArchiveResult<void> done = LocalAccountArchive::claimLegacy();
    if (!done) {
        failed(done.error().description());
        return;
    }
    succeeded(A(QStringLiteral("旧资料已复制到当前账号，原文件已保留。"),
                QStringLiteral("Legacy data copied to this account. Originals are preserved.")),
              true);
}

} // namespace parvane
