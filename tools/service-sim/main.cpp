// parvane-service-sim: runs the loopback stand-in of the Parvane service until interrupted.
// Point the application at it with PARVANE_SERVICE_URL set to the printed address.
#include "AISim.h"
#include "NoticesSim.h"
#include "RelaySim.h"
#include "ServiceSim.h"
#include "SignInSim.h"
#include "SimAccounts.h"
#include "UpdatesSim.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("parvane-service-sim"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("A loopback stand-in of the Parvane service for development."));
    parser.addHelpOption();
    QCommandLineOption portOption(QStringList{QStringLiteral("p"), QStringLiteral("port")},
                                  QStringLiteral("Port to listen on (default: a free one)."),
                                  QStringLiteral("port"), QStringLiteral("0"));
    QCommandLineOption seedOption(
        QStringLiteral("offline-seed"),
        QStringLiteral("Base64 of the 32-byte Ed25519 seed that signs offline grants "
                       "(default: a new random key)."),
        QStringLiteral("base64"));
    QCommandLineOption updateSeedOption(
        QStringLiteral("update-seed"),
        QStringLiteral("Base64 of the 32-byte Ed25519 seed that signs the update feed and package "
                       "(default: a new random key)."),
        QStringLiteral("base64"));
    parser.addOption(portOption);
    parser.addOption(seedOption);
    parser.addOption(updateSeedOption);
    parser.process(app);

    bool portOk = false;
    const uint port = parser.value(portOption).toUInt(&portOk);
    if (!portOk || port > 65535) {
        std::fprintf(stderr, "The port must be a number from 0 to 65535.\n");
        return 2;
    }

    parvane::sim::ServiceSim sim;
    parvane::sim::SimAccounts accounts(sim);
    parvane::sim::SignInSim signIn(sim, accounts);
    // Codes are "mailed" to the console, so a person can sign in with any address.
    signIn.setMailer([](const parvane::sim::SignInSim::Mail& mail) {
        std::printf("Code for %s (%s): %s\n", qPrintable(mail.email), qPrintable(mail.purpose),
                    qPrintable(mail.code));
        std::fflush(stdout);
    });
    signIn.setChallengeWatcher([](const QString& answer) {
        std::printf("Image challenge answer: %s\n", qPrintable(answer));
        std::fflush(stdout);
    });
    parvane::sim::NoticesSim notices(
        sim, [&accounts](const QString& token) { return accounts.accountOfToken(token); });
    parvane::sim::AISim ai(
        sim, [&accounts](const QString& token) { return accounts.accountOfToken(token); });
    if (parser.isSet(seedOption)) {
        const QByteArray seed = QByteArray::fromBase64(parser.value(seedOption).toLatin1());
        if (seed.size() != 32) {
            std::fprintf(stderr, "The offline seed must be base64 of exactly 32 bytes.\n");
            return 2;
        }
        accounts.signer() = parvane::sim::OfflineSigner(seed);
    }
    QByteArray updateSeed;
    if (parser.isSet(updateSeedOption)) {
        updateSeed = QByteArray::fromBase64(parser.value(updateSeedOption).toLatin1());
        if (updateSeed.size() != 32) {
            std::fprintf(stderr, "The update seed must be base64 of exactly 32 bytes.\n");
            return 2;
        }
    }
    parvane::sim::UpdatesSim updates(sim, updateSeed);
    if (!sim.listen(quint16(port))) {
        std::fprintf(stderr, "Could not listen on 127.0.0.1:%u.\n", port);
        return 1;
    }
    parvane::sim::RelaySim relay(accounts);
    if (!relay.listen()) {
        std::fprintf(stderr, "Could not start the relay on 127.0.0.1.\n");
        return 1;
    }
    std::printf("Parvane service simulator at %s\n", qPrintable(sim.apiUrl().toString()));
    std::printf("Interpretation relay at %s\n", qPrintable(relay.url().toString()));
    std::printf("Offline grant verifying key: %s\n",
                qPrintable(accounts.signer().publicKeyBase64()));
    std::printf("Update feed at %s, signed with key %s\n", qPrintable(updates.feedUrl().toString()),
                qPrintable(updates.publicKeyBase64()));
    std::fflush(stdout);
    return app.exec();
}
