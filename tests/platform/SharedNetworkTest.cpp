// The shared network manager: one per thread, and the main thread's gone before the application
// object, so that its HTTP thread never delivers an event to an application being destroyed.
#include "platform/SharedNetwork.h"

#include <QNetworkAccessManager>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>

using namespace parvane;

TEST(SharedNetwork, OneManagerPerThread) {
    QNetworkAccessManager* main = &sharedNetwork();
    EXPECT_EQ(&sharedNetwork(), main);
    QNetworkAccessManager* first = nullptr;
    QNetworkAccessManager* again = nullptr;
    QThread* home = nullptr;
    // A worker's manager goes with its thread: it is looked at only while the thread runs.
    std::unique_ptr<QThread> worker(QThread::create([&] {
        first = &sharedNetwork();
        again = &sharedNetwork();
        home = first->thread();
    }));
    worker->start();
    ASSERT_TRUE(worker->wait(10000));
    EXPECT_EQ(first, again);
    EXPECT_NE(first, main);
    EXPECT_EQ(home, worker.get());
}

TEST(SharedNetwork, TheMainThreadsManagerGoesWhileTheApplicationStillExists) {
    QProcess probe;
    probe.start(QStringLiteral(NETWORK_PROBE), {});
    ASSERT_TRUE(probe.waitForFinished(30000));
    EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(probe.exitCode(), 0);
    EXPECT_EQ(probe.readAllStandardOutput().trimmed(), "gone with the application alive");
}
