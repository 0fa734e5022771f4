/*
 * Checks the file that lets an account be used offline, which has two locks. The seal is an HMAC
 * over the stored profile bytes with a key derived from the token, so changed bytes or another
 * token are refused. The grant is the service's signature over the account id, the token's digest
 * and the expiry, so a correctly resealed file still cannot claim more than was granted. Tests
 * either save and read through OfflineAccountCache or write the envelope by hand to break one part
 * at a time. Time comes from a fake clock, which the tests move to reach the expiry.
 */
#include "account/OfflineAccountCache.h"

#include "QtPrinting.h"
#include "platform/Crypto.h"
#include "support/FakeClock.h"
#include "support/NonRegularFiles.h"
#include "support/ServiceSimFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace parvane;
using parvane::support::FakeClock;
using parvane::support::ServiceSimFixture;

namespace {

class OfflineAccountCacheTest : public ServiceSimFixture {
protected:
    FakeClock::Installed clock;
    const QString token = QStringLiteral("token-of-mina");

    // Whole seconds from the fake clock, the unit that the grant's expiry uses. It moves only when
    // a test advances it.
    qint64 now() const { return qint64(clock->now().unixSeconds()); }

    /// A record as the service sends it: granted for `grantToken` until `expires`.
    AccountUser granted(const QString& grantToken, qint64 expires,
                        QJsonObject user = sampleUser()) {
        return *AccountUser::fromJson(accounts.signer().grant(user, grantToken, expires));
    }

    QString file() const { return OfflineAccountCache::file(); }

    // A file that cannot be opened gives empty bytes, so a test that needs content has to check
    // that the result is not empty.
    static QByteArray readFile(const QString& path) {
        QFile in(path);
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    }
    // ASSERT needs a function that returns void, and on failure it leaves only this helper; the
    // calling test runs on.
    static void writeFile(const QString& path, const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(path).path());
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(bytes);
    }
    // Builds the file as the cache stores it, but takes any seal, so tests can pair a profile with
    // a wrong one or reseal a changed profile.
    static QByteArray envelope(const QByteArray& profile, const QByteArray& seal) {
        return QJsonDocument(QJsonObject{{"profile", QString::fromLatin1(profile.toBase64())},
                                         {"signature", QString::fromLatin1(seal.toBase64())}})
            .toJson(QJsonDocument::Compact);
    }
    // Gives only the permission bits, or -1 when stat fails, which no expected mode can equal.
    static int mode(const QString& path) {
        struct stat info {};
        return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 0777)
                                                                       : -1;
    }
};

} // namespace

TEST_F(OfflineAccountCacheTest, AGrantedRecordIsSavedOwnerOnlyAndReadBack) {
    const AccountUser user = granted(token, now() + 3600);
    ASSERT_TRUE(OfflineAccountCache::verified(user, token));
    OfflineAccountCache::save(user, token);

    EXPECT_EQ(file(), home.dataHome() + "/Parvane/offline-account.json");
    // The file is readable and writable by its owner alone, and a folder that the save has to
    // create is open to its owner alone.
    EXPECT_EQ(mode(file()), 0600);
    EXPECT_EQ(mode(home.dataHome() + "/Parvane"), 0700);
    EXPECT_EQ(OfflineAccountCache::read(token), user);

    const QJsonObject stored = QJsonDocument::fromJson(readFile(file())).object();
    QStringList keys = stored.keys();
    keys.sort();
    EXPECT_EQ(keys, QStringList({"profile", "signature"}));
    // The stored profile is the exact encoding of the user. The seal covers these bytes, so even
    // another spacing or key order would break it.
    EXPECT_EQ(QByteArray::fromBase64(stored.value("profile").toString().toLatin1()),
              user.encoded());
    EXPECT_FALSE(readFile(file()).contains(token.toUtf8())) << "the token is never stored";
}

TEST_F(OfflineAccountCacheTest, AnExistingFolderKeepsItsPermissions) {
    ASSERT_TRUE(QDir().mkpath(home.dataHome() + "/Parvane"));
    // Owner with full access and group with read and search gives 0750, which differs from the
    // 0700 of a newly made folder. The save must leave it alone and still make the file 0600.
    QFile::setPermissions(home.dataHome() + "/Parvane", QFile::ReadOwner | QFile::WriteOwner |
                                                            QFile::ExeOwner | QFile::ReadGroup |
                                                            QFile::ExeGroup);
    OfflineAccountCache::save(granted(token, now() + 3600), token);
    EXPECT_EQ(mode(home.dataHome() + "/Parvane"), 0750);
    EXPECT_EQ(mode(file()), 0600);
}

TEST_F(OfflineAccountCacheTest, ARecordSealedForOneTokenIsRefusedWithAnother) {
    const AccountUser user = granted(token, now() + 3600);
    OfflineAccountCache::save(user, token);
    const QString other = QStringLiteral("token-of-someone-else");
    EXPECT_FALSE(OfflineAccountCache::read(other));

    // Even resealed for the other token the grant does not cover it.
    writeFile(file(),
              envelope(user.encoded(),
                       Crypto::hmacSha256(OfflineAccountCache::sealingKey(other), user.encoded())));
    EXPECT_FALSE(OfflineAccountCache::read(other));
    EXPECT_FALSE(OfflineAccountCache::verified(user, other));
}

TEST_F(OfflineAccountCacheTest, AnyChangedByteIsRefused) {
    const AccountUser user = granted(token, now() + 3600);
    const QByteArray profile = user.encoded();
    const QByteArray seal = Crypto::hmacSha256(OfflineAccountCache::sealingKey(token), profile);
    writeFile(file(), envelope(profile, seal));
    // The untouched envelope must be readable first, otherwise the refusals below would prove
    // nothing about the changed bytes.
    ASSERT_TRUE(OfflineAccountCache::read(token));

    for (qsizetype position : {qsizetype(0), profile.size() / 2, profile.size() - 1}) {
        QByteArray changed = profile;
        // Flipping one bit in the first, middle or last byte is enough, because the HMAC covers
        // the whole profile.
        changed[position] = char(changed[position] ^ 0x01);
        writeFile(file(), envelope(changed, seal));
        EXPECT_FALSE(OfflineAccountCache::read(token)) << "profile byte " << position;
    }
    // An HMAC-SHA256 seal has 32 bytes, so 0, 17 and 31 are its first byte, one inside and its
    // last. A comparison that stopped early would miss the last.
    for (qsizetype position : {qsizetype(0), qsizetype(17), qsizetype(31)}) {
        QByteArray changed = seal;
        changed[position] = char(changed[position] ^ 0x80);
        writeFile(file(), envelope(profile, changed));
        EXPECT_FALSE(OfflineAccountCache::read(token)) << "seal byte " << position;
    }
    // A record the user edited and resealed loses the service's grant.
    QJsonObject edited = user.toJson();
    edited.insert("nickname", "Someone else");
    const QByteArray editedProfile = QJsonDocument(edited).toJson(QJsonDocument::Compact);
    writeFile(file(),
              envelope(editedProfile,
                       Crypto::hmacSha256(OfflineAccountCache::sealingKey(token), editedProfile)));
    EXPECT_TRUE(OfflineAccountCache::read(token)) << "nickname is not covered by the grant";
    // One day more is written into the record and the seal is made anew, but the signed message
    // ends with the old expiry, so the signature no longer fits.
    edited.insert("offline_expires", *user.offlineExpires + 86400);
    const QByteArray extended = QJsonDocument(edited).toJson(QJsonDocument::Compact);
    writeFile(file(), envelope(extended, Crypto::hmacSha256(OfflineAccountCache::sealingKey(token),
                                                            extended)));
    EXPECT_FALSE(OfflineAccountCache::read(token)) << "a longer expiry is not granted";
}

TEST_F(OfflineAccountCacheTest, MalformedFilesReadAsNone) {
    const AccountUser user = granted(token, now() + 3600);
    const QByteArray profile = user.encoded();
    const QByteArray seal = Crypto::hmacSha256(OfflineAccountCache::sealingKey(token), profile);
    const QByteArray sealText = seal.toBase64();
    const QByteArray profileText = profile.toBase64();
    // The cases go from no JSON at all, through a missing or wrongly typed field, to bad base64.
    // In the last one the 44-character seal loses its final padding sign: 43 characters still
    // carry all 32 bytes, yet the text must be refused.
    const QByteArray cases[] = {
        "",
        "not json",
        "[]",
        R"({"profile":")" + profileText + R"("})",
        R"({"signature":")" + sealText + R"("})",
        R"({"profile":")" + profileText + R"(","signature":7})",
        R"({"profile":"***","signature":")" + sealText + R"("})",
        R"({"profile":")" + profileText + R"(","signature":")" +
            sealText.left(sealText.size() - 1) + R"("})",
    };
    for (const QByteArray& bytes : cases) {
        writeFile(file(), bytes);
        EXPECT_FALSE(OfflineAccountCache::read(token)) << bytes.toStdString();
    }
    QFile::remove(file());
    EXPECT_FALSE(OfflineAccountCache::read(token));
}

TEST_F(OfflineAccountCacheTest, ExpiredRecordsAreNeitherReadNorSaved) {
    const AccountUser user = granted(token, now() + 60);
    OfflineAccountCache::save(user, token);
    const QByteArray before = readFile(file());
    ASSERT_FALSE(before.isEmpty());

    // The grant ends 60 seconds after the start. At 59 the record still reads; one second later
    // the clock equals the expiry and it does not.
    clock->advanceSeconds(59);
    EXPECT_TRUE(OfflineAccountCache::read(token));
    clock->advanceSeconds(1);
    EXPECT_FALSE(OfflineAccountCache::read(token)) << "valid only before the expiry";

    // This record expired a second ago and has another nickname, so the file's bytes would change
    // if the save went through.
    OfflineAccountCache::save(granted(token, now() - 1, sampleUser("Other")), token);
    EXPECT_EQ(readFile(file()), before) << "an expired record leaves the file as it was";
}

TEST_F(OfflineAccountCacheTest, RecordsWithoutACompleteGrantAreNeverSaved) {
    // Each record starts from a full grant or a complete record and is spoiled in one respect, so
    // each requirement is tested by itself.
    AccountUser unsigned_ = granted(token, now() + 3600);
    unsigned_.offlineSignature.reset();
    AccountUser undated = granted(token, now() + 3600);
    undated.offlineExpires.reset();
    AccountUser badBase64 = granted(token, now() + 3600);
    badBase64.offlineSignature = QStringLiteral("not base64!");
    // A separate signer signs a well-formed grant, but not with the key that the app is set up to
    // verify.
    const sim::OfflineSigner stranger;
    AccountUser foreign = *AccountUser::fromJson(stranger.grant(sampleUser(), token, now() + 3600));
    // The signature is genuine here and only the id is not a UUID, so the id's form has to be
    // checked apart from the signature.
    AccountUser notUuid = granted(
        token, now() + 3600,
        QJsonObject{
            {"id", "mina"}, {"email", ""}, {"nickname", ""}, {"bio", ""}, {"tags", QJsonArray()}});

    for (const AccountUser* user : {&unsigned_, &undated, &badBase64, &foreign, &notUuid}) {
        EXPECT_FALSE(OfflineAccountCache::verified(*user, token)) << user->encoded().toStdString();
        OfflineAccountCache::save(*user, token);
        // No earlier round may have left a file either, so this check holds for all records tried
        // so far.
        EXPECT_FALSE(QFileInfo::exists(file())) << user->encoded().toStdString();
    }
}

TEST_F(OfflineAccountCacheTest, WithoutAVerifyingKeyNothingVerifies) {
    const AccountUser user = granted(token, now() + 3600);
    ServiceConfig changed = config;
    // The record was granted before the key changes and stays the same, so both refusals come from
    // the configured key alone.
    changed.offlineVerifyingKey.clear();
    setConfig(changed);
    EXPECT_FALSE(OfflineAccountCache::verified(user, token));
    changed.offlineVerifyingKey = QStringLiteral("c2hvcnQ=");
    setConfig(changed);
    EXPECT_FALSE(OfflineAccountCache::verified(user, token));
}

TEST_F(OfflineAccountCacheTest, TheSignedMessageIsTagIdDigestAndExpiry) {
    const QString id = QStringLiteral("8C1F4A52-9E0B-4C47-A1D2-3B5E6F708192");
    // The parts are joined by bars: the tag, the id, the token's SHA-256 digest in lower-case hex,
    // and the expiry in decimal. Signer and verifier have to build the same bytes, so any change
    // to the format makes existing grants fail.
    EXPECT_EQ(OfflineAccountCache::signedMessage(id, "abc", 1767225600),
              "parvane-offline-v1|8C1F4A52-9E0B-4C47-A1D2-3B5E6F708192|"
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad|1767225600");
    EXPECT_TRUE(OfflineAccountCache::signedMessage(id, "abc", -5).endsWith("|-5"));
    // The sealing key is a SHA-256 digest of the prefix with the token straight after it, with no
    // separator between them.
    EXPECT_EQ(OfflineAccountCache::sealingKey("abc"), Crypto::sha256("parvane-test-keyabc"));
}

TEST_F(OfflineAccountCacheTest, OnlyFilesBelowTwoMillionBytesAreParsed) {
    const AccountUser user = granted(token, now() + 3600);
    const QByteArray profile = user.encoded();
    const QByteArray bytes =
        envelope(profile, Crypto::hmacSha256(OfflineAccountCache::sealingKey(token), profile));
    // JSON allows trailing spaces, so padding changes the file's size without changing the record.
    // Only the size limit can then tell the two files apart: 1,999,999 bytes are read and
    // 2,000,000 are not.
    const auto padded = [&](qsizetype size) {
        return bytes + QByteArray(size - bytes.size(), ' ');
    };

    writeFile(file(), padded(1'999'999));
    EXPECT_TRUE(OfflineAccountCache::read(token));
    writeFile(file(), padded(2'000'000));
    EXPECT_FALSE(OfflineAccountCache::read(token));
}

TEST_F(OfflineAccountCacheTest, RemoveDeletesTheFileAndIgnoresAMissingOne) {
    OfflineAccountCache::save(granted(token, now() + 3600), token);
    ASSERT_TRUE(QFileInfo::exists(file()));
    OfflineAccountCache::remove();
    EXPECT_FALSE(QFileInfo::exists(file()));
    EXPECT_FALSE(OfflineAccountCache::read(token));
    // A second removal finds no file and must pass quietly, so callers need not check first.
    OfflineAccountCache::remove();
    EXPECT_FALSE(QFileInfo::exists(file()));
}

TEST_F(OfflineAccountCacheTest, ASpecialFileInTheRecordsPlaceIsNotThereAndStays) {
    for (const support::SpecialFile kind : support::allSpecialFiles) {
        SCOPED_TRACE(support::nameOf(kind));
        const QString path = file();
        ASSERT_TRUE(support::makeSpecialFile(path, kind, OfflineAccountCache::maximumFileSize));
        EXPECT_FALSE(OfflineAccountCache::read(token, path));
        EXPECT_TRUE(support::specialFileStands(path, kind));
        // The path may hold a folder or some other kind of entry, so both ways of removal are
        // tried. The next round needs the path free to make its own.
        QDir(path).removeRecursively();
        QFile::remove(path);
    }
}

// A link standing where the record belongs is neither read through nor written through: the
// save leaves it, and the file it points to keeps its bytes.
TEST_F(OfflineAccountCacheTest, ALinkInTheRecordsPlaceIsNeverWrittenThrough) {
    const QString outside = home.path() + "/elsewhere.txt";
    writeFile(outside, "not ours");
    // The folder has to exist before a link can be made in it, as no save has created it yet.
    QDir().mkpath(QFileInfo(file()).path());
    ASSERT_TRUE(QFile::link(outside, file()));
    OfflineAccountCache::save(granted(token, now() + 3600), token);
    // Both checks are needed: a save that renamed a new file into place would spare the target but
    // replace the link, and one that opened the path would keep the link but overwrite the target.
    EXPECT_TRUE(QFileInfo(file()).isSymLink());
    EXPECT_EQ(readFile(outside), "not ours");
    EXPECT_FALSE(OfflineAccountCache::read(token));
}
