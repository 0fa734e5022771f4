/*
 * Brings up the loopback service, builds client settings that point at it and puts them in force
 * for one test. The simulator has to listen before its address and port are read, and the
 * destructor body withdraws the settings while the simulator still exists. `config` mirrors the
 * override, so a derived fixture can copy it, change a member and hand it to `setConfig`.
 */
#include "support/ServiceSimFixture.h"

#include "platform/Clock.h"
#include "platform/Date.h"
#include "support/Wait.h"

#include <QTest>
#include <QUuid>

namespace parvane::support {

ServiceSimFixture::ServiceSimFixture() {
    EXPECT_TRUE(sim.listen());
    // Grants follow the client's clock, so a fake clock moves both.
    accounts.setClock([] { return Clock::current()->now().unixSeconds(); });
    config = configFor(sim, accounts.signer());
    ServiceConfig::overrideForTesting(config);
}

ServiceSimFixture::~ServiceSimFixture() {
    ServiceConfig::overrideForTesting(std::nullopt);
}

ServiceConfig ServiceSimFixture::configFor(const sim::ServiceSim& sim,
                                           const sim::OfflineSigner& signer) {
    ServiceConfig config;
    config.serviceUrl = sim.apiUrl().toString();
    config.relayUrl = QStringLiteral("ws://127.0.0.1:%1/ws/relay").arg(sim.port());
    config.buildNumber = QStringLiteral("1234");
    // Key and tag come from the signer that was passed in, so they belong together; the
    // constructor passes the one `accounts` holds.
    config.offlineVerifyingKey = signer.publicKeyBase64();
    config.offlineMessageTag = signer.messageTag();
    config.offlineKeyPrefix = QStringLiteral("parvane-test-key");
    return config;
}

void ServiceSimFixture::setConfig(const ServiceConfig& changed) {
    config = changed;
    ServiceConfig::overrideForTesting(changed);
}

QJsonObject ServiceSimFixture::sampleUser(const QString& nickname) {
    return QJsonObject{
        {QStringLiteral("id"), uuidString(QUuid::createUuid())},
        {QStringLiteral("email"), nickname.toLower() + QStringLiteral("@example.org")},
        {QStringLiteral("nickname"), nickname},
        {QStringLiteral("bio"), QStringLiteral("Year 12")},
        {QStringLiteral("tags"), QJsonArray{QStringLiteral("physics")}},
    };
}

QString ServiceSimFixture::storeToken(const QJsonObject& user) {
    // The account is added first because the keyring has to hold the very token that `add` gave
    // out.
    const QString token = accounts.add(user);
    secrets->items.insert(
        FakeSecrets::Key{QStringLiteral("com.parvane.account.session"), QStringLiteral("current")},
        token.toUtf8());
    return token;
}

// The count is a total, not counted from this call: with 2 requests already in,
// `waitForRequests(2)` returns at once, and 3 waits for the next one.
bool ServiceSimFixture::waitForRequests(int count) {
    return waitFor([&] { return sim.requestCount() >= count; });
}

} // namespace parvane::support
