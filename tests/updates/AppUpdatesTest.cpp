/*
 * Runs an updater against a simulated update server, from the check of a signed feed through the
 * download of a package to its opening. A check must offer an item before a download can fetch it,
 * and the outcome is read from the updater's state, error and item. The tests steer it through two
 * shared things: the process-wide configuration override and the scripted server replies. They
 * also look into the download folder, because a refused or interrupted download must leave nothing
 * there.
 */
#include "platform/AppUpdates.h"

#include "UpdatesSim.h"
#include "platform/UpdateConfig.h"
#include "support/ServiceSimFixture.h"
#include "support/Wait.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace parvane;
using namespace parvane::sim;

namespace {

// The updater member is constructed before the constructor body installs the test configuration.
// This works because a check uses the configuration in force when it runs, which also lets a test
// swap the key or the feed address between checks.
class AppUpdatesTest : public support::ServiceSimFixture {
protected:
    AppUpdatesTest() {
        settings.feedUrl = updates.feedUrl().toString();
        settings.publicKey = updates.publicKey();
        settings.currentBuild = 1;
        settings.currentVersion = QStringLiteral("1.0");
        UpdateConfig::overrideForTesting(settings);
        // Replaces the real opener, so no package is handed to the system. It records the path and
        // reports success.
        updater.setOpener([this](const QString& path) {
            opened.append(path);
            return true;
        });
    }
    // The override is process-wide, so it is taken away here to keep it from reaching tests that
    // run later.
    ~AppUpdatesTest() override { UpdateConfig::overrideForTesting(std::nullopt); }

    void use(const UpdateConfig& changed) { UpdateConfig::overrideForTesting(changed); }
    void check() { await(updater.runCheck()); }
    void download() { await(updater.runDownload()); }
    // Hidden files are listed too, so a partial download under a dotted name would be noticed. A
    // folder that does not exist gives an empty list.
    QStringList packageFiles() const {
        return QDir(AppUpdates::folder()).entryList(QDir::Files | QDir::Hidden);
    }
    // With no error set this gives `cancelled`, so a test that expects any other kind also proves
    // that an error is present.
    UpdateError::Kind errorKind() const {
        return updater.error() ? updater.error()->kind() : UpdateError::Kind::cancelled;
    }

    UpdatesSim updates{sim};
    UpdateConfig settings;
    AppUpdates updater;
    QStringList opened;
};

} // namespace

TEST_F(AppUpdatesTest, AGoodSignedFeedOffersTheUpdateAndDownloadsAVerifiedPrivatePackage) {
    // The notes contain markup on purpose: they must arrive as the same characters, neither
    // stripped nor converted.
    updates.setRelease(7, QStringLiteral("2.1"), QStringLiteral("Faster <b>captions</b>."));
    check();
    ASSERT_EQ(updater.state(), AppUpdates::State::available);
    EXPECT_EQ(updater.item()->build, 7);
    EXPECT_EQ(updater.item()->version, "2.1");
    EXPECT_EQ(updater.item()->notes, "Faster <b>captions</b>.");
    // A check by itself puts no package on disk; that is left to the download.
    EXPECT_TRUE(packageFiles().isEmpty());

    // The spy is attached after the check, so the signals it counts come from the download. The
    // last one must report the full size both as received and as total.
    QSignalSpy progress(&updater, &AppUpdates::progressChanged);
    download();
    ASSERT_EQ(updater.state(), AppUpdates::State::ready);
    ASSERT_GE(progress.size(), 2);
    EXPECT_EQ(progress.last().at(0).toLongLong(), updates.package().size());
    EXPECT_EQ(progress.last().at(1).toLongLong(), updates.package().size());

    const QString path = updater.packagePath();
    EXPECT_EQ(QFileInfo(path).fileName(), "Parvane-2.1.deb");
    // Being the sole entry, hidden files included, shows that no partial file is left beside the
    // finished package.
    EXPECT_EQ(packageFiles(), QStringList{"Parvane-2.1.deb"});
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), updates.package());
    // Qt reports the access of the current user as well as that of the owner, so a file that its
    // owner alone may read and write shows four flags here.
    EXPECT_EQ(QFileInfo(path).permissions(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                 QFileDevice::ReadUser | QFileDevice::WriteUser);
    // Masks out the listed group and other permissions of the folder and requires that none of
    // them is set.
    EXPECT_EQ(QFile::permissions(AppUpdates::folder()) &
                  (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::ExeOther),
              QFileDevice::Permissions());

    EXPECT_TRUE(updater.openPackage());
    EXPECT_EQ(opened, QStringList{path});
}

TEST_F(AppUpdatesTest, APackageChangedAfterItsCheckIsNotOpened) {
    check();
    download();
    ASSERT_EQ(updater.state(), AppUpdates::State::ready);
    QFile file(updater.packagePath());
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // Overwrites a single byte in place, so the length stays right and the change can be found
    // just by checking the content again. Opening must therefore verify the package anew and not
    // rely on the check made at download.
    file.seek(100);
    file.write("X");
    // Closing flushes the changed byte to disk before openPackage() reads the file.
    file.close();
    EXPECT_FALSE(updater.openPackage());
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(updater.state(), AppUpdates::State::failed);
    EXPECT_EQ(errorKind(), UpdateError::Kind::packageSignature);
    // The package that failed its second check is deleted, so it cannot be opened later from the
    // folder.
    EXPECT_TRUE(packageFiles().isEmpty());
}

TEST_F(AppUpdatesTest, TheRunningBuildIsUpToDateAndAnOlderOneIsRefused) {
    // The configured build is 1. An offer of build 1 is equal and means up to date, while build 0
    // below is lower and counts as an error, with its version given as the detail.
    updates.setRelease(1, QStringLiteral("1.0"), QString());
    check();
    EXPECT_EQ(updater.state(), AppUpdates::State::upToDate);
    EXPECT_FALSE(updater.item());

    updates.setRelease(0, QStringLiteral("0.9"), QString());
    check();
    EXPECT_EQ(updater.state(), AppUpdates::State::failed);
    EXPECT_EQ(errorKind(), UpdateError::Kind::olderBuild);
    EXPECT_EQ(updater.error()->detail(), "0.9");
    EXPECT_TRUE(sim.requestsTo("GET", "updates/Parvane-0.9.deb").isEmpty());
    EXPECT_TRUE(packageFiles().isEmpty());
}

// Every way a feed can be refused: each ends in a visible error before any package is fetched.
TEST_F(AppUpdatesTest, FeedsThatDoNotVerifyAreRefused) {
    // `arrange` runs after the scripts and configuration have been reset, so a case states just
    // what differs from a good feed.
    struct Case {
        const char* name;
        std::function<void()> arrange;
        UpdateError::Kind expected;
    };
    const std::vector<Case> cases = {
        {"tampered feed",
         [this] {
             QByteArray feed = updates.signedFeed();
             // The replacement has the same number of bytes, so the signed length still fits and
             // the signature is what fails.
             feed.replace("Faster captions.", "Faster captions!");
             sim.script("GET", "updates/appcast.xml", SimReply::text(200, feed));
         },
         UpdateError::Kind::badSignature},
        {"wrong key",
         [this] {
             UpdateConfig other = settings;
             other.publicKey = OfflineSigner().publicKey();
             use(other);
         },
         UpdateError::Kind::badSignature},
        {"missing signature",
         [this] {
             sim.script("GET", "updates/appcast.xml", SimReply::text(200, updates.document()));
         },
         UpdateError::Kind::missingSignature},
        {"signed length short of the document",
         [this] {
             QByteArray feed = updates.signedFeed();
             // Puts a digit before the signed length, so a length of 900, say, would become 1900
             // and claim more bytes than the document has.
             feed.replace("\nlength: ", "\nlength: 1");
             sim.script("GET", "updates/appcast.xml", SimReply::text(200, feed));
         },
         UpdateError::Kind::badSignature},
        {"item without a package signature",
         [this] {
             QByteArray document = updates.document();
             const qsizetype at = document.indexOf("sparkle:edSignature=");
             // Cuts the item off just before its signature attribute, then closes the open
             // elements by hand to keep the XML well formed. The result is signed again, so the
             // feed itself verifies and the refusal is about the package signature.
             document.truncate(at);
             document += "/></item></channel></rss>\n";
             sim.script("GET", "updates/appcast.xml",
                        SimReply::text(200, updates.withSignature(document)));
         },
         UpdateError::Kind::missingSignature},
        {"a signed feed past 1 MiB on a fast link",
         [this] {
             QByteArray document = updates.document();
             // The filler is 1024 × 1024 = 1,048,576 bytes inside an XML comment, so the document
             // is over the limit whatever else it holds. It is validly signed, which leaves its
             // size as the reason for refusal.
             document += "<!--" + QByteArray(1024 * 1024, 'x') + "-->\n";
             sim.script("GET", "updates/appcast.xml",
                        SimReply::text(200, updates.withSignature(document)));
         },
         UpdateError::Kind::malformed},
        {"a redirect to an address that is not https",
         [this] {
             sim.script("GET", "updates/appcast.xml",
                        SimReply::redirect(302, "http://updates.example.com/appcast.xml"));
         },
         UpdateError::Kind::unsafeAddress},
        {"a redirect to a file on this computer",
         [this] {
             sim.script("GET", "updates/appcast.xml",
                        SimReply::redirect(302, "file:///etc/passwd"));
         },
         UpdateError::Kind::unsafeAddress},
        {"a redirect to data in the address",
         [this] {
             // Uses status 307 where the two cases above use 302, so the address rule is seen to
             // hold for both kinds of redirect.
             sim.script("GET", "updates/appcast.xml",
                        SimReply::redirect(307, "data:text/plain;base64,eA=="));
         },
         UpdateError::Kind::unsafeAddress},
        {"not a feed",
         [this] {
             // The signature is valid but the XML breaks off, which shows that a verified feed can
             // still be refused as malformed.
             sim.script("GET", "updates/appcast.xml",
                        SimReply::text(200, updates.withSignature("<rss><channel>")));
         },
         UpdateError::Kind::malformed},
        {"http feed",
         [this] {
             UpdateConfig other = settings;
             other.feedUrl = QStringLiteral("http://updates.example.com/appcast.xml");
             use(other);
         },
         UpdateError::Kind::unsafeAddress},
        {"http package address",
         [this] {
             QByteArray document = updates.document();
             // Signed again after the change, so the feed verifies. The package address is judged
             // during the check, before anything is offered for download.
             document.replace(updates.packageUrl().toEncoded(),
                              "http://updates.example.com/Parvane-2.0.deb");
             sim.script("GET", "updates/appcast.xml",
                        SimReply::text(200, updates.withSignature(document)));
         },
         UpdateError::Kind::unsafeAddress},
        {"dropped connection",
         [this] {
             // Every attempt: the network layer retries a request once on a dropped
             // keep-alive connection.
             sim.script("GET", "updates/appcast.xml", SimReply::drop(), -1);
         },
         UpdateError::Kind::network},
        {"server error",
         [this] { sim.script("GET", "updates/appcast.xml", SimReply::detail(503, "Busy")); },
         UpdateError::Kind::http},
        {"a build without a key",
         [this] {
             UpdateConfig other = settings;
             other.publicKey.clear();
             use(other);
         },
         UpdateError::Kind::noKey},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One updater serves the whole table, so both resets must come before `arrange`. Otherwise
        // a reply scripted to repeat, or a configuration without a key, would carry over into the
        // next case. A failed check does not block the following one.
        sim.clearScripts();
        use(settings);
        c.arrange();
        check();
        EXPECT_EQ(updater.state(), AppUpdates::State::failed);
        EXPECT_EQ(errorKind(), c.expected);
        EXPECT_FALSE(updater.item());
        EXPECT_TRUE(packageFiles().isEmpty());
    }
    EXPECT_TRUE(sim.requestsTo("GET", "updates/Parvane-2.0.deb").isEmpty());
}

// Every way a package download can be refused: a visible error and no file left behind.
TEST_F(AppUpdatesTest, PackagesThatDoNotVerifyLeaveNoFile) {
    struct Case {
        const char* name;
        SimReply reply;
        UpdateError::Kind expected;
    };
    QByteArray tampered = updates.package();
    // Changes one byte and keeps the size, so the length check passes and the signature check has
    // to catch it.
    tampered[1000] = 'x';
    // The short and the longer package would fail their signature too. They are reported as a
    // length mismatch, so the length is what decides the error for them.
    const std::vector<Case> cases = {
        {"tampered package", SimReply::text(200, tampered), UpdateError::Kind::packageSignature},
        {"short package", SimReply::text(200, updates.package().left(1000)),
         UpdateError::Kind::lengthMismatch},
        {"longer package", SimReply::text(200, updates.package() + "tail"),
         UpdateError::Kind::lengthMismatch},
        {"dropped connection", SimReply::drop(), UpdateError::Kind::network},
        {"missing package", SimReply::detail(404, "Not Found"), UpdateError::Kind::http},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim.clearScripts();
        // The previous case left the updater failed, so a new check against the unscripted feed
        // brings it back to an available offer before the next download.
        check();
        ASSERT_EQ(updater.state(), AppUpdates::State::available);
        // Scripted with -1 so that a repeated request meets the same reply; a retry after the
        // dropped connection would otherwise get the good package.
        sim.script("GET", "updates/" + updates.packageName(), c.reply, -1);
        download();
        EXPECT_EQ(updater.state(), AppUpdates::State::failed);
        EXPECT_EQ(errorKind(), c.expected);
        EXPECT_TRUE(updater.packagePath().isEmpty());
        EXPECT_TRUE(packageFiles().isEmpty());
    }
    // After a failed download the same offer may be fetched again.
    sim.clearScripts();
    // No check comes before this download: the offer has to outlast the failure so that the user
    // can simply try again.
    download();
    EXPECT_EQ(updater.state(), AppUpdates::State::ready);
}

TEST_F(AppUpdatesTest, ACancelledDownloadLeavesNoFile) {
    check();
    // A held reply keeps the request open, which fixes the download at a known point while the
    // test acts on it.
    sim.script("GET", "updates/" + updates.packageName(), SimReply::held());
    // Started without awaiting it, since with the reply held it would not finish. The wait for one
    // held request makes sure the cancel meets a download under way.
    updater.download();
    ASSERT_TRUE(support::waitFor([&] { return sim.heldCount() == 1; }));
    EXPECT_EQ(updater.state(), AppUpdates::State::downloading);
    updater.cancel();
    // Cancelling may take effect after cancel() returns, so the test waits for the state to change
    // before it looks at the error and the folder.
    ASSERT_TRUE(
        support::waitFor([&] { return updater.state() != AppUpdates::State::downloading; }));
    EXPECT_EQ(errorKind(), UpdateError::Kind::cancelled);
    EXPECT_TRUE(packageFiles().isEmpty());
}

TEST_F(AppUpdatesTest, NoUpdaterExistsBeforeTheFirstCheckRequest) {
    // Tests make their own; the process-wide one is made only by a check request.
    EXPECT_FALSE(AppUpdates::sharedExists());
}

// The feed lists build 90 without a package signature, then build 2, then build 1. Build 90 is
// passed over despite its higher number, and 2 is the highest of the signed ones.
TEST_F(AppUpdatesTest, TheNewestSignedItemOfSeveralIsOffered) {
    QByteArray document = updates.document();
    // An older item after the newest one, and one without a package signature above both.
    const QByteArray older =
        "    <item><title>Parvane 1.5</title><sparkle:version>1</sparkle:version>"
        "<enclosure url=\"" +
        updates.packageUrl().toEncoded() + "\" length=\"10\" sparkle:edSignature=\"" +
        updates.sign("x").toBase64() + "\"/></item>\n";
    const QByteArray unsigned_ = "    <item><title>Parvane 9.0</title><sparkle:version>90"
                                 "</sparkle:version><enclosure url=\"" +
                                 updates.packageUrl().toEncoded() + "\" length=\"10\"/></item>\n";
    // This replacement must come before the next one. The older item starts with the same text, so
    // adding it first would put the unsigned item into the feed twice.
    document.replace("    <item>", unsigned_ + "    <item>");
    document.replace("  </channel>", older + "  </channel>");
    sim.script("GET", "updates/appcast.xml", SimReply::text(200, updates.withSignature(document)));
    check();
    ASSERT_EQ(updater.state(), AppUpdates::State::available);
    EXPECT_EQ(updater.item()->build, 2);
    EXPECT_EQ(updater.item()->version, "2.0");
}

TEST_F(AppUpdatesTest, AnUpdaterThatGoesMidDownloadLeavesNoFile) {
    // Held by pointer, apart from the fixture's updater, so that the test can destroy it in
    // mid-download. It works under the same configuration override.
    auto gone = std::make_unique<AppUpdates>();
    await(gone->runCheck());
    ASSERT_EQ(gone->state(), AppUpdates::State::available);
    sim.script("GET", "updates/" + updates.packageName(), SimReply::held());
    gone->download();
    ASSERT_TRUE(support::waitFor([&] { return sim.heldCount() == 1; }));
    // The partial file exists as soon as the request is open, before any reply has come. Without
    // this check the empty folder at the end would prove nothing.
    ASSERT_EQ(packageFiles().size(), 1) << "the partial file";
    gone.reset();
    // Waits for the folder to empty, since the file may be removed a little after the updater
    // itself is gone.
    EXPECT_TRUE(support::waitFor([&] { return packageFiles().isEmpty(); }));
}
