#pragma once

#include "NoticesFixture.h"
#include "account/AccountRecords.h"
#include "account/AccountSession.h"
#include "support/Wait.h"

#include <QTest>

namespace parvane::testing {

/// The feedback desk with a window's account session signed in to a simulator account.
class FeedbackSessionFixture : public NoticesFixture {
protected:
    /// Signs the session in to a new account; returns its token.
    QString signInSession(const QString& nickname = QStringLiteral("Mina")) {
        const QJsonObject user = sampleUser(nickname);
        const QString token = accounts.add(user);
        accountIds.insert(token, user.value("id").toString());
        const std::optional<ServiceError> failure =
            await(session.accept(AuthReply{token, *AccountUser::fromJson(user)}));
        EXPECT_FALSE(failure);
        return token;
    }
    QString accountOf(const QString& token) const { return accountIds.value(token); }

    /// Waits (real time, fake clock still) until the simulator holds `count` requests.
    bool waitForHeld(int count) {
        return support::waitFor([&] { return sim.heldCount() == count; });
    }

    AccountSession session;
};

} // namespace parvane::testing
