// One running program per data home, with real processes: a later launch tells the running one
// to come to the front and ends; a lock whose holder was killed is taken over; another data home
// runs a program of its own.
#include "platform/SingleInstance.h"

#include "support/TemporaryHome.h"
#include "support/Wait.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

using namespace parvane;
using namespace parvane::support;

namespace {

class Launch {
public:
    explicit Launch(const QString& dataHome) {
        process.start(QStringLiteral(INSTANCE_HOLDER), {dataHome});
        EXPECT_TRUE(process.waitForStarted(workCeilingMs));
    }
    ~Launch() {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(workCeilingMs);
        }
    }
    // Waits for the next line the launch prints; empty when it ends without one.
    QByteArray line() {
        if (!waitFor(
                [&] { return process.canReadLine() || process.state() == QProcess::NotRunning; }))
            return {};
        return process.readLine().trimmed();
    }
    bool endedWith(int code) {
        return waitFor([&] { return process.state() == QProcess::NotRunning; }) &&
               process.exitStatus() == QProcess::NormalExit && process.exitCode() == code;
    }
    QProcess process;
};

TEST(SingleInstance, ALaterLaunchBringsTheRunningOneToTheFront) {
    TemporaryHome home;
    const QString data = home.dataHome();
    Launch running(data);
    ASSERT_EQ(running.line(), "first");
    for (int i = 0; i < 2; ++i) {
        Launch later(data);
        EXPECT_EQ(later.line(), "second");
        EXPECT_EQ(later.line(), "told");
        EXPECT_TRUE(later.endedWith(0));
        EXPECT_EQ(running.line(), "activated");
    }
    EXPECT_FALSE(SingleInstance(data).first()) << "this process is a later launch too";

    QTemporaryDir elsewhere;
    Launch other(elsewhere.path());
    EXPECT_EQ(other.line(), "first") << "another data home has a program of its own";
}

TEST(SingleInstance, ALockWhoseHolderWasKilledIsTakenOver) {
    TemporaryHome home;
    const QString data = home.dataHome();
    {
        Launch killed(data);
        ASSERT_EQ(killed.line(), "first");
        killed.process.kill();
        ASSERT_TRUE(killed.process.waitForFinished(workCeilingMs));
    }
    // Its socket is still there; the next launch takes the lock and listens anew.
    Launch running(data);
    ASSERT_EQ(running.line(), "first");
    Launch later(data);
    EXPECT_EQ(later.line(), "second");
    EXPECT_EQ(later.line(), "told");
    EXPECT_EQ(running.line(), "activated");
}

// A later launch that finds the lock held before the running program listens (it is still
// starting) waits for it instead of giving up.
TEST(SingleInstance, ALaterLaunchWaitsForARunningOneThatIsStillStarting) {
    TemporaryHome home;
    const QString data = home.dataHome();
    // A program that has taken the lock and does not listen yet.
    QDir().mkpath(data + QStringLiteral("/Parvane"));
    const QByteArray lockPath = QFile::encodeName(data + QStringLiteral("/Parvane/instance.lock"));
    const int lock = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(::flock(lock, LOCK_EX | LOCK_NB), 0);
    Launch later(data);
    EXPECT_EQ(later.line(), "second");
    EXPECT_EQ(later.process.state(), QProcess::Running) << "still waiting to be heard";
    // The program is up now: it listens, and the waiting launch reaches it.
    ::close(lock);
    SingleInstance started(data);
    ASSERT_TRUE(started.first());
    bool activated = false;
    QObject::connect(&started, &SingleInstance::activationRequested, [&] { activated = true; });
    EXPECT_EQ(later.line(), "told");
    EXPECT_TRUE(later.endedWith(0));
    EXPECT_TRUE(activated);
}

} // namespace
