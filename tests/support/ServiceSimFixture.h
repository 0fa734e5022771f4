#pragma once

#include "ServiceSim.h"
#include "SimAccounts.h"
#include "account/ServiceConfig.h"
#include "support/FakeSecrets.h"
#include "support/TemporaryHome.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QTest>
#include <gtest/gtest.h>
#include <optional>

namespace parvane::support {

/// Runs the event loop until `task` has finished and gives its value.
/// Runs the event loop until the task has finished. Unlike QCoro::waitFor it keeps going when
/// the application is asked to quit meanwhile (a test's last window closing does that), which
/// would end waitFor's loop with the task still running and resuming into it later.
inline void runUntilDone(const bool& done) {
    while (!done)
        (void)QTest::qWaitFor([&] { return done; }, 60000);
}
template <typename T> T awaitTask(QCoro::Task<T>&& task) {
    std::optional<T> result;
    bool done = false;
    auto run = [](QCoro::Task<T> running, std::optional<T>& out, bool& finished) -> QCoro::Task<> {
        out.emplace(co_await std::move(running));
        finished = true;
    };
    QCoro::Task<> running = run(std::move(task), result, done);
    runUntilDone(done);
    return std::move(*result);
}
inline void awaitTask(QCoro::Task<>&& task) {
    bool done = false;
    auto run = [](QCoro::Task<> running, bool& finished) -> QCoro::Task<> {
        co_await std::move(running);
        finished = true;
    };
    QCoro::Task<> running = run(std::move(task), done);
    runUntilDone(done);
}

/// A test with its own home, the loopback service on a free port, the client's settings
/// pointing at it (build number "1234", the simulator's offline key and a test key prefix),
/// and an in-memory secret store.
class ServiceSimFixture : public ::testing::Test {
protected:
    ServiceSimFixture();
    ~ServiceSimFixture() override;

    /// The settings the client runs with in this test.
    static ServiceConfig configFor(const sim::ServiceSim& sim, const sim::OfflineSigner& signer);
    /// Changes the settings in force for the rest of the test.
    void setConfig(const ServiceConfig& config);

    /// A plain account record with a fresh UUID id.
    static QJsonObject sampleUser(const QString& nickname = QStringLiteral("Mina"));
    /// Adds `user`'s account to the service and puts its token in the keyring, as an earlier
    /// sign-in left it; gives the token.
    QString storeToken(const QJsonObject& user);

    /// Runs the event loop until `task` has finished and gives its value.
    template <typename T> static T await(QCoro::Task<T>&& task) {
        return awaitTask(std::move(task));
    }

    /// Runs the event loop until the simulator has received `count` requests in all (at most
    /// a minute).
    bool waitForRequests(int count);

    TemporaryHome home;
    FakeSecrets::Installed secrets;
    sim::ServiceSim sim;
    sim::SimAccounts accounts{sim};
    ServiceConfig config;
};

} // namespace parvane::support
