#pragma once

#include "account/AccountSession.h"
#include "account/OfflineAccountCache.h"
#include "support/FakeClock.h"
#include "support/ServiceSimFixture.h"
#include "support/Wait.h"

#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace parvane::testing {

using support::awaitTask;
using support::FakeClock;
using support::FakeSecrets;

inline const QString offlineText = QStringLiteral("当前离线，本地同传可继续使用。");
inline const QString verifyText = QStringLiteral("需要联网验证账号后才能继续。");
inline const QString signInAgainText = QStringLiteral("请重新登录。");

/// The loopback service with a fake clock, and the ways an account session starts.
class AccountSessionTest : public support::ServiceSimFixture {
protected:
    FakeClock::Installed clock;
    const FakeSecrets::Key item{"com.parvane.account.session", "current"};

    /// An account on the service whose token is in the keyring, as after an earlier run.
    QString storedAccount(const QJsonObject& user) {
        const QString token = accounts.add(user);
        secrets->items.insert(item, token.toUtf8());
        return token;
    }

    /// The offline record the service granted earlier for this token, valid for `seconds`.
    void grantOffline(const QJsonObject& user, const QString& token, qint64 seconds) {
        const qint64 expires = qint64(clock->now().unixSeconds()) + seconds;
        OfflineAccountCache::save(
            *AccountUser::fromJson(accounts.signer().grant(user, token, expires)), token);
        ASSERT_TRUE(OfflineAccountCache::read(token)) << "the record was saved";
    }

    /// A signed-in session, restored from the keyring with a successful GET "me".
    std::unique_ptr<AccountSession> signedIn(const QJsonObject& user, QString* token = nullptr) {
        const QString t = storedAccount(user);
        if (token)
            *token = t;
        auto session = std::make_unique<AccountSession>();
        awaitTask(session->restore());
        EXPECT_TRUE(session->user());
        return session;
    }

    /// Runs an operation that is waiting for the service until it has finished.
    template <typename Task> static void finish(Task& task) {
        ASSERT_TRUE(support::waitFor([&] { return task.isReady(); }));
    }

    int logoutCalls() const { return int(sim.requestsTo("POST", "logout").size()); }
};

} // namespace parvane::testing
