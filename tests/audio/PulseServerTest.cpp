// The private PulseAudio server of the tests and benchmarks never outlives its owner: it ends
// with its object, and with its process when that is killed.
#include "support/PulseServer.h"

#include "support/Wait.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <csignal>
#include <gtest/gtest.h>

using parvane::support::PulseServer;

namespace {

// A process that is gone or only waits to be reaped.
bool alive(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    return close >= 0 && close + 2 < line.size() && line.at(close + 2) != 'Z';
}

bool ends(qint64 pid) {
    return parvane::support::waitFor([pid] { return !alive(pid); });
}

TEST(PulseServerLife, TheServerEndsWithItsObject) {
    qint64 pid = 0;
    {
        PulseServer server;
        ASSERT_TRUE(server.running()) << server.error().toStdString();
        pid = server.processId();
        ASSERT_GT(pid, 0);
        EXPECT_TRUE(alive(pid));
    }
    EXPECT_TRUE(ends(pid));
}

// Run only as the child of the next test: holds a server, says its pid and waits to be killed.
TEST(PulseServerLife, DISABLED_HoldsAServerUntilKilled) {
    PulseServer server;
    ASSERT_TRUE(server.running()) << server.error().toStdString();
    std::printf("server %lld\n", static_cast<long long>(server.processId()));
    std::fflush(stdout);
    QTest::qWait(60000);
}

TEST(PulseServerLife, AKilledOwnerLeavesNoServer) {
    QProcess owner;
    owner.start(
        QCoreApplication::applicationFilePath(),
        {QStringLiteral("--gtest_also_run_disabled_tests"),
         QStringLiteral("--gtest_filter=PulseServerLife.DISABLED_HoldsAServerUntilKilled")});
    ASSERT_TRUE(owner.waitForStarted(5000));
    qint64 pid = 0;
    ASSERT_TRUE(parvane::support::waitFor([&] {
        while (owner.canReadLine()) {
            const QByteArray line = owner.readLine().trimmed();
            if (line.startsWith("server "))
                pid = line.mid(7).toLongLong();
        }
        return pid > 0 || owner.state() == QProcess::NotRunning;
    }));
    ASSERT_GT(pid, 0) << owner.readAllStandardError().toStdString();
    ASSERT_TRUE(alive(pid));
    ::kill(pid_t(owner.processId()), SIGKILL);
    ASSERT_TRUE(owner.waitForFinished(5000));
    EXPECT_TRUE(ends(pid)) << "the server of a killed owner is still running";
}

} // namespace
