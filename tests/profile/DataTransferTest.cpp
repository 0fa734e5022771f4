/*
 * Drives AccountDataTransfer without any window, over a session restored from a stored token
 * against the simulated service. The tests lay out files in the fixture's home and legacy folders,
 * then call the steps a user would take: choosing a file and confirming it, exporting, or
 * claiming. Results are read back from the transfer's notice and failure lines, its reload count,
 * and the session's workspace revision. The session's running flag decides whether an import or a
 * claim may go ahead.
 */
#include "account/AccountDataTransfer.h"
#include "account/AccountSession.h"
#include "account/LocalAccountArchive.h"
#include "support/ServiceSimFixture.h"
#include "workspace/AccountWorkspace.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace parvane;
using parvane::support::awaitTask;
using parvane::support::ServiceSimFixture;

namespace {

class DataTransferTest : public ServiceSimFixture {
protected:
    DataTransferTest() {
        // The token has to be in the secret store before restore() is called, because that is how
        // the session comes to have a user without a login step.
        const QString token = accounts.add(sampleUser());
        secrets->items.insert({"com.parvane.account.session", "current"}, token.toUtf8());
        awaitTask(session.restore());
    }
    // The path needs a '/', as everything before the last one is made as the folder. A failed open
    // returns from this helper only: the failure is recorded, but the calling test goes on.
    void write(const QString& path, const QByteArray& bytes) {
        QDir().mkpath(path.left(path.lastIndexOf('/')));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    AccountSession session;
};

} // namespace

TEST_F(DataTransferTest, ProposedNameIsTheUtcDate) {
    // 23:30 at five hours behind UTC is 04:30 on 10 March in UTC, so a name made from the local
    // date would say 09.
    const QDateTime late(QDate(2026, 3, 9), QTime(23, 30), Qt::OffsetFromUTC, -5 * 3600);
    EXPECT_EQ(AccountDataTransfer::proposedFileName(late), "Parvane-2026-03-10.json");
    EXPECT_EQ(AccountDataTransfer::proposedFileName(late),
              AccountDataTransfer::proposedFileName(late.addSecs(60)));
}

TEST_F(DataTransferTest, ExportImportAndTheirLines) {
    ASSERT_TRUE(session.user());
    const QString root = AccountWorkspace::root();
    write(root + "/单词本/词条.json", "{}");
    AccountDataTransfer transfer(session);
    const QString path = home.path() + "/out.json";

    // A failed import first, then a successful one: the success clears the old failure.
    write(home.path() + "/bad.json", "{");
    transfer.chooseImport(home.path() + "/bad.json");
    transfer.confirmImport();
    EXPECT_EQ(transfer.failure(), "资料文件无效、过大或版本不兼容。原有资料未被覆盖。");
    EXPECT_EQ(session.workspaceRevision(), 0);

    transfer.exportTo(path);
    EXPECT_EQ(transfer.notice(), "数据已导出。");
    EXPECT_EQ(transfer.failure(), "");

    // The two lines are independent here: a failed export fills the failure line and leaves the
    // earlier notice standing.
    transfer.exportTo(home.path() + "/missing-folder/out.json");
    EXPECT_FALSE(transfer.failure().isEmpty());
    EXPECT_EQ(transfer.notice(), "数据已导出。") << "the notice stays";

    // Made after the failed import, so the count covers just the good import and the later confirm
    // with no file.
    QSignalSpy revision(&session, &AccountSession::workspaceRevisionChanged);
    transfer.chooseImport(path);
    transfer.confirmImport();
    EXPECT_EQ(transfer.notice(), "导入完成，当前账号资料已更新。");
    EXPECT_EQ(transfer.failure(), "");
    EXPECT_EQ(revision.size(), 1);
    EXPECT_EQ(transfer.reloadCount(), 1);
    EXPECT_EQ(transfer.importPath(), path) << "kept after the import";

    transfer.cancelImport();
    EXPECT_FALSE(transfer.importPath());
    transfer.confirmImport();
    EXPECT_EQ(revision.size(), 1) << "nothing chosen, nothing happens";
}

// An export reads the lessons with their journals, so it runs beside a live session; an import
// or a claim, which replace what the session files into, is refused, and said so before a
// file is asked for (`blocked`).
TEST_F(DataTransferTest, AnExportRunsBesideALiveSessionAndNothingElseMoves) {
    AccountDataTransfer transfer(session);
    session.setInterpretationRunning(true);
    const QString path = home.path() + "/out.json";
    transfer.exportTo(path);
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_EQ(transfer.notice(), "数据已导出。");
    EXPECT_EQ(transfer.failure(), "");

    // The failure line was empty just above, so blocked() both answers and writes the reason.
    EXPECT_TRUE(transfer.blocked());
    EXPECT_EQ(transfer.failure(), "请先停止实时同传，再迁移本机数据。");
    transfer.chooseImport(path);
    transfer.confirmImport();
    EXPECT_EQ(transfer.reloadCount(), 0) << "no import";
    // Without a legacy file canClaimLegacy() would be false anyway; with one, its staying true
    // shows that the claim did not run.
    write(LocalAccountArchive::legacyFolder() + "/字幕记录/x.json", "{}");
    transfer.confirmClaim();
    EXPECT_TRUE(LocalAccountArchive::canClaimLegacy());
    session.setInterpretationRunning(false);
    EXPECT_FALSE(transfer.blocked());
}

TEST_F(DataTransferTest, AClaimHidesTheClaimButton) {
    AccountDataTransfer transfer(session);
    EXPECT_FALSE(AccountDataTransfer::canClaimLegacy());
    write(LocalAccountArchive::legacyFolder() + "/字幕记录/摘要/x.json", "{\"summary\":1}");
    EXPECT_TRUE(AccountDataTransfer::canClaimLegacy());
    transfer.confirmClaim();
    EXPECT_EQ(transfer.failure(), "");
    EXPECT_EQ(transfer.notice(), "旧资料已复制到当前账号，原文件已保留。");
    EXPECT_EQ(transfer.reloadCount(), 1);
    EXPECT_FALSE(AccountDataTransfer::canClaimLegacy());
    EXPECT_EQ(session.workspaceRevision(), 1);
}
