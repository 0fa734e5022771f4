/*
 * Two proofs guard a stored record: the service's signature over its grant and a local seal over
 * its whole JSON. `save` checks the grant, encodes the record once, seals those bytes and writes
 * both parts; `read` undoes this in reverse, checking the seal before it parses the profile and
 * the grant last. Both derive the seal key from the token through `sealingKey`, and `verified`
 * rebuilds the signed text through `signedMessage`. No state is held between calls: settings and
 * clock are looked up each time.
 */
#include "account/OfflineAccountCache.h"

#include "account/AccountAPI.h"
#include "account/ServiceConfig.h"
#include "platform/AtomicFile.h"
#include "platform/Clock.h"
#include "platform/Crypto.h"
#include "platform/DataFile.h"
#include "platform/Date.h"
#include "workspace/AccountWorkspace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

namespace parvane::OfflineAccountCache {
namespace {

constexpr QFile::Permissions ownerOnlyFolder =
    QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;

// Accepts just one spelling for each byte string, by encoding the result again and comparing.
// "QQ==" decodes to "A" and passes; "QR==" also decodes to "A" but encodes back as "QQ==", so it
// is refused, and "QQ" fails on its length.
std::optional<QByteArray> strictBase64(const QString& text) {
    auto decoded =
        QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || text.size() % 4 != 0 || text.toLatin1() != decoded.decoded.toBase64())
        return std::nullopt;
    return decoded.decoded;
}

// Creates the missing folders of `folder` one by one, each owner-only; existing ones keep
// their permissions.
bool makeOwnerOnlyPath(const QString& folder) {
    const QString clean = QDir::cleanPath(QDir(folder).absolutePath());
    if (QFileInfo(clean).isDir())
        return true;
    const QString parent = QFileInfo(clean).path();
    // The recursion climbs until a folder exists; the root is its own parent, which ends the climb
    // there.
    if (parent != clean && !makeOwnerOnlyPath(parent))
        return false;
    QDir dir;
    if (dir.mkdir(clean, ownerOnlyFolder))
        return true;
    // A failed `mkdir` still counts as success when the folder is there by now, for instance
    // because another process made it in between.
    return QFileInfo(clean).isDir();
}

} // namespace

QString file() {
    return AccountWorkspace::applicationSupport() + QStringLiteral("/Parvane/offline-account.json");
}

// The service signs these exact bytes, so any change in order, separator or number format makes
// every grant fail `verified`.
QByteArray signedMessage(const QString& id, const QString& token, qint64 expires) {
    const ServiceConfig config = ServiceConfig::current();
    const QString digest = hexString(Crypto::sha256(token.toUtf8()));
    return (config.offlineMessageTag + id + QLatin1Char('|') + digest + QLatin1Char('|') +
            QString::number(expires))
        .toUtf8();
}

// Another token or another prefix gives another key, and a file sealed under the old one then
// reads as absent.
QByteArray sealingKey(const QString& token) {
    return Crypto::sha256((ServiceConfig::current().offlineKeyPrefix + token).toUtf8());
}

bool verified(const AccountUser& user, const QString& token) {
    if (parseUuid(user.id).isNull())
        return false;
    if (!user.offlineExpires)
        return false;
    // The expiry second itself is already too late: with an expiry of 1000, a clock at 999.9
    // passes and one at 1000 does not.
    if (!(Clock::current()->now().unixSeconds() < double(*user.offlineExpires)))
        return false;
    if (!user.offlineSignature)
        return false;
    const std::optional<QByteArray> signature = strictBase64(*user.offlineSignature);
    if (!signature)
        return false;
    const std::optional<QByteArray> key =
        strictBase64(ServiceConfig::current().offlineVerifyingKey);
    // An Ed25519 public key is 32 bytes, so a setting of another length ends here, before the
    // signature check.
    if (!key || key->size() != 32)
        return false;
    return Crypto::ed25519Verify(*key, signedMessage(user.id, token, *user.offlineExpires),
                                 *signature);
}

void save(const AccountUser& user, const QString& token, const QString& path) {
    // A record that fails here leaves an earlier file untouched.
    if (!verified(user, token))
        return;
    const QByteArray profile = user.encoded();
    // The seal covers the same bytes that are stored, so `read` can check it without encoding the
    // record again.
    const QByteArray seal = Crypto::hmacSha256(sealingKey(token), profile);
    if (!makeOwnerOnlyPath(QFileInfo(path).path()))
        return;
    const QJsonObject envelope{
        {QStringLiteral("profile"), QString::fromLatin1(profile.toBase64())},
        {QStringLiteral("signature"), QString::fromLatin1(seal.toBase64())},
    };
    // Owner-only from its creation, and never written through a link in its place.
    AtomicFile::save(path, QJsonDocument(envelope).toJson(QJsonDocument::Compact),
                     AtomicFile::ownerOnly);
}

std::optional<AccountUser> read(const QString& token, const QString& path) {
    // Only a regular file of at most the limit, opened without blocking.
    const Result<QByteArray, DataFile::Failure> read = DataFile::read(path, maximumFileSize);
    if (!read)
        return std::nullopt;
    const QByteArray& bytes = read.value();

    const std::optional<QJsonValue> json = AccountAPI::parseJson(bytes);
    if (!json || !json->isObject())
        return std::nullopt;
    const QJsonObject envelope = json->toObject();
    const QJsonValue profileText = envelope.value(QLatin1String("profile"));
    const QJsonValue sealText = envelope.value(QLatin1String("signature"));
    if (!profileText.isString() || !sealText.isString())
        return std::nullopt;
    const std::optional<QByteArray> profile = strictBase64(profileText.toString());
    const std::optional<QByteArray> seal = strictBase64(sealText.toString());
    if (!profile || !seal)
        return std::nullopt;
    // The grant covers just the id, token and expiry; this seal is what binds the profile's other
    // fields to the token.
    if (!Crypto::constantTimeEqual(*seal, Crypto::hmacSha256(sealingKey(token), *profile)))
        return std::nullopt;

    const std::optional<QJsonValue> record = AccountAPI::parseJson(*profile);
    if (!record)
        return std::nullopt;
    std::optional<AccountUser> user = AccountUser::fromJson(*record);
    // The grant is checked again because it may have expired since `save`.
    if (!user || !verified(*user, token))
        return std::nullopt;
    return user;
}

void remove() {
    QFile::remove(file());
}

} // namespace parvane::OfflineAccountCache
