// parvane-service-sim: runs the loopback stand-in of the Parvane service until interrupted.
// Point the application at it with PARVANE_SERVICE_URL set to the printed address.
#include "AISim.h"
#include "NoticesSim.h"
#include "RelaySim.h"
#include "ServiceSim.h"
#include "SignInSim.h"
#include "SimAccounts.h"
#include "SimRelease.h"
#include "SimStateFile.h"
#include "SpeechRelay.h"
#include "UpdatesSim.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QJsonObject>
#include <cstdio>
#include <limits>
#include <optional>

namespace {

// The seeds of a seed file: lines "offline BASE64" and "update BASE64" (either may be missing).
// A file keeps the private seeds off the command line, where every process could read them.
struct Seeds {
    // Empty means that no offline seed was given. A filled value is exactly 32 bytes, because both
    // the file reader and the option check reject every other length.
    QByteArray offline;
    // Follows the same rule as the offline seed: empty for not given, otherwise 32 bytes.
    QByteArray update;
};

// Returns nullopt when the file can't be opened or a two-word line holds a seed of the wrong
// length. A file with no seed lines still succeeds and gives two empty seeds, so the caller must
// test each one on its own.
std::optional<Seeds> readSeeds(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    Seeds seeds;
    for (const QByteArray& line : file.readAll().split('\n')) {
        // Trimming and collapsing whitespace lets indented lines, repeated spaces and CRLF endings
        // parse. "offline  KEY\r" becomes the two fields "offline" and "KEY", while a blank line
        // gives one empty field and is skipped below.
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() != 2)
            continue;
        const QByteArray seed = QByteArray::fromBase64(fields[1]);
        // The length is checked before the label, so one bad two-word line rejects the whole file,
        // even if its first word is neither "offline" nor "update". A 32-byte seed is 44 base64
        // characters with its padding.
        if (seed.size() != 32)
            return std::nullopt;
        // A repeated label overwrites the earlier seed, so the last line wins. Other labels are
        // ignored.
        if (fields[0] == "offline")
            seeds.offline = seed;
        else if (fields[0] == "update")
            seeds.update = seed;
    }
    return seeds;
}

} // namespace

// Exits with 2 for bad input, 1 when a listener can't start and 0 after printing keys; otherwise
// it returns the event loop's result. The simulators are locals that hold references to each
// other, so their declaration order matters: they are destroyed in reverse, each before those it
// was built from.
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
    QCommandLineOption seedFileOption(
        QStringLiteral("seed-file"),
        QStringLiteral("A file whose lines \"offline BASE64\" and \"update BASE64\" give the "
                       "two seeds (instead of the options above)."),
        QStringLiteral("file"));
    QCommandLineOption printKeysOption(
        QStringLiteral("print-keys"),
        QStringLiteral("Print the public keys of the seeds as \"offline KEY\" and \"update KEY\" "
                       "lines, and exit."));
    QCommandLineOption currentBuildOption(
        QStringLiteral("current-build"),
        QStringLiteral("The application's build: the release status and the update feed offer "
                       "it, so nothing is new (default 36)."),
        QStringLiteral("number"), QStringLiteral("36"));
    QCommandLineOption offerReleaseOption(
        QStringLiteral("offer-release"),
        QStringLiteral("Offer the build after the current one instead, with release notes in the "
                       "three interface languages."));
    QCommandLineOption releaseVersionOption(
        QStringLiteral("release-version"),
        QStringLiteral("The display version of the offered build (default 0.2.0)."),
        QStringLiteral("version"), QStringLiteral("0.2.0"));
    QCommandLineOption stateFileOption(
        QStringLiteral("state-file"),
        QStringLiteral("Keep the accounts, their passwords' hashes, sessions and feedback in this "
                       "file, so they outlive a restart (default: in memory only)."),
        QStringLiteral("file"));
    parser.addOption(portOption);
    parser.addOption(stateFileOption);
    parser.addOption(seedOption);
    parser.addOption(updateSeedOption);
    parser.addOption(seedFileOption);
    parser.addOption(printKeysOption);
    parser.addOption(currentBuildOption);
    parser.addOption(offerReleaseOption);
    parser.addOption(releaseVersionOption);
    // Needs the application object for its arguments. It ends the process itself on an unknown
    // option or a help request, so nothing below runs then.
    parser.process(app);

    bool portOk = false;
    const uint port = parser.value(portOption).toUInt(&portOk);
    // The upper bound keeps the later cast to quint16 exact: 65536 would otherwise wrap to 0 and
    // quietly mean "any free port". Text such as "-1" or "abc" already fails the conversion.
    if (!portOk || port > 65535) {
        std::fprintf(stderr, "The port must be a number from 0 to 65535.\n");
        return 2;
    }
    bool buildOk = false;
    const qint64 currentBuild = parser.value(currentBuildOption).toLongLong(&buildOk);
    // The largest qint64 is refused because the release offer may need the build after the current
    // one, and that value has no successor.
    if (!buildOk || currentBuild < 0 || currentBuild == std::numeric_limits<qint64>::max()) {
        std::fprintf(stderr, "The current build must be a whole number, 0 or more.\n");
        return 2;
    }
    Seeds seeds;
    if (parser.isSet(seedFileOption)) {
        const std::optional<Seeds> read = readSeeds(parser.value(seedFileOption));
        if (!read) {
            std::fprintf(stderr, "The seed file cannot be read, or holds a seed that is not base64 "
                                 "of exactly 32 bytes.\n");
            return 2;
        }
        seeds = *read;
    }

    parvane::sim::ServiceSim sim;
    parvane::sim::SimAccounts accounts(sim);
    parvane::sim::SignInSim signIn(sim, accounts);
    // Codes are "mailed" to the console, so a person can sign in with any address.
    signIn.setMailer([](const parvane::sim::SignInSim::Mail& mail) {
        std::printf("Code for %s (%s): %s\n", qPrintable(mail.email), qPrintable(mail.purpose),
                    qPrintable(mail.code));
        // Stdout is usually block-buffered when piped to a file or another process, so without the
        // flush a code could stay unseen while the event loop runs.
        std::fflush(stdout);
    });
    signIn.setChallengeWatcher([](const QString& answer) {
        std::printf("Image challenge answer: %s\n", qPrintable(answer));
        std::fflush(stdout);
    });
    // The token lookup captures the accounts by reference, which holds because they are declared
    // earlier and so outlive this object.
    parvane::sim::NoticesSim notices(
        sim, [&accounts](const QString& token) { return accounts.accountOfToken(token); });
    parvane::sim::AISim ai(
        sim, [&accounts](const QString& token) { return accounts.accountOfToken(token); });
    // A seed option replaces only its own seed from the file. With both seeds in the file and only
    // --update-seed given, the offline seed still comes from the file.
    if (parser.isSet(seedOption)) {
        seeds.offline = QByteArray::fromBase64(parser.value(seedOption).toLatin1());
        if (seeds.offline.size() != 32) {
            std::fprintf(stderr, "The offline seed must be base64 of exactly 32 bytes.\n");
            return 2;
        }
    }
    // With no seed from either source, the signer that the accounts already hold stays in place.
    if (!seeds.offline.isEmpty())
        accounts.signer() = parvane::sim::OfflineSigner(seeds.offline);
    if (parser.isSet(updateSeedOption)) {
        seeds.update = QByteArray::fromBase64(parser.value(updateSeedOption).toLatin1());
        if (seeds.update.size() != 32) {
            std::fprintf(stderr, "The update seed must be base64 of exactly 32 bytes.\n");
            return 2;
        }
    }
    // Unlike the offline seed, this one is passed on even when empty, which is how "no update seed
    // given" reaches the constructor.
    parvane::sim::UpdatesSim updates(sim, seeds.update);
    // Comes after both signers have their final keys, and before the state file is loaded or a
    // port opened, so printing keys touches neither.
    if (parser.isSet(printKeysOption)) {
        std::printf("offline %s\nupdate %s\n", qPrintable(accounts.signer().publicKeyBase64()),
                    qPrintable(updates.publicKeyBase64()));
        return 0;
    }
    parvane::sim::SimRelease::offer(notices, updates, currentBuild,
                                    parser.isSet(offerReleaseOption),
                                    parser.value(releaseVersionOption));
    // Read before listening, so no request meets the accounts half restored.
    std::optional<parvane::sim::SimStateFile> stateFile;
    if (parser.isSet(stateFileOption)) {
        // Built in place inside an optional declared outside this block, so it lives until main
        // returns instead of ending with the if. Without the option it stays empty.
        stateFile.emplace(parser.value(stateFileOption), sim, accounts, signIn, notices,
                          [](const QString& line) {
                              std::printf("%s\n", qPrintable(line));
                              std::fflush(stdout);
                          });
        stateFile->load();
    }
    // Port 0 lets the system choose a free port, so the real address is known only after this call
    // and is printed further down.
    if (!sim.listen(quint16(port))) {
        std::fprintf(stderr, "Could not listen on 127.0.0.1:%u.\n", port);
        return 1;
    }
    parvane::sim::RelaySim relay(accounts);
    // Each session is answered from what it hears, in the language pair of its ticket.
    relay.setAnswerers(
        [&accounts](const QString& ticket, std::function<void(const QJsonObject&)> send) {
            // The pair is looked up when an answerer is made for a ticket, not at startup. The new
            // SpeechRelay is returned as a unique_ptr, so the caller owns it and the send callback
            // moved into it.
            const QPair<QString, QString> pair = accounts.pairOfTicket(ticket);
            return std::make_unique<parvane::sim::SpeechRelay>(pair.first, pair.second,
                                                               std::move(send));
        });
    if (!relay.listen()) {
        std::fprintf(stderr, "Could not start the relay on 127.0.0.1.\n");
        return 1;
    }
    // Printed only once both listeners have started, so a script that waits for these lines can
    // connect at once.
    std::printf("Parvane service simulator at %s\n", qPrintable(sim.apiUrl().toString()));
    std::printf("Interpretation relay at %s\n", qPrintable(relay.url().toString()));
    std::printf("Offline grant verifying key: %s\n",
                qPrintable(accounts.signer().publicKeyBase64()));
    std::printf("Update feed at %s, signed with key %s\n", qPrintable(updates.feedUrl().toString()),
                qPrintable(updates.publicKeyBase64()));
    std::fflush(stdout);
    // Blocks here while requests are served, which keeps every local captured by reference above
    // alive.
    return app.exec();
}
