#pragma once

#include "SignInSim.h"
#include "account/AccountLogin.h"
#include "account/AccountSession.h"
#include "platform/Clock.h"
#include "platform/Defaults.h"
#include "support/FakeClock.h"
#include "support/ServiceSimFixture.h"
#include "workspace/AccountWorkspace.h"

#include <ostream>

inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace parvane::testing {

/// The loopback service with its sign-in endpoints on a fake clock, nobody signed in, and the
/// one session of the window. The account "mina@example.org" signs in with "lesson2026".
class SignInFixture : public support::ServiceSimFixture {
protected:
    SignInFixture() {
        AccountWorkspace::activate(std::nullopt);
        signIn.setClock([] { return Clock::current()->now().unixSeconds(); });
        accountId =
            signIn.addAccount(QStringLiteral("mina@example.org"), QStringLiteral("lesson2026"),
                              QJsonObject{{QStringLiteral("nickname"), QStringLiteral("Mina")}});
    }
    ~SignInFixture() override { AccountWorkspace::activate(std::nullopt); }

    static void setLanguage(const char* code) {
        Defaults::standard().setString(QStringLiteral("parvaneInterfaceLanguage"),
                                       QString::fromLatin1(code));
    }
    /// The answer of the challenge the simulator issued last.
    QString challengeAnswer() const { return signIn.challengeAnswer(signIn.lastChallengeId()); }
    int requestsTo(const QByteArray& method, const QString& path) const {
        return int(sim.requestsTo(method, path).size());
    }

    support::FakeClock::Installed clock;
    sim::SignInSim signIn{sim, accounts};
    QString accountId;
    AccountSession session;
};

} // namespace parvane::testing
