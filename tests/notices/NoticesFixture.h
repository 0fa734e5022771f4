#pragma once

#include "NoticesSim.h"
#include "platform/Clock.h"
#include "platform/Defaults.h"
#include "support/FakeClock.h"
#include "support/ServiceSimFixture.h"

#include <QHash>
#include <ostream>

inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace parvane::testing {

/// The loopback service with its feedback desk and release status, on a fake clock; accounts
/// made with `signIn` are known to the feedback desk by their token.
class NoticesFixture : public support::ServiceSimFixture {
protected:
    NoticesFixture() {
        notices.setClock([] { return Clock::current()->now().unixSeconds(); });
    }

    /// A new account; returns its token.
    QString signIn(const QString& nickname = QStringLiteral("Mina")) {
        const QJsonObject user = sampleUser(nickname);
        const QString token = accounts.add(user);
        accountIds.insert(token, user.value("id").toString());
        return token;
    }

    static void setLanguage(const char* code) {
        Defaults::standard().setString("parvaneInterfaceLanguage", QString::fromLatin1(code));
    }

    support::FakeClock::Installed clock;
    QHash<QString, QString> accountIds; ///< token → account id
    sim::NoticesSim notices{sim, [this](const QString& token) { return accountIds.value(token); }};
};

} // namespace parvane::testing
