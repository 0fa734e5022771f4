// The offline sign-in record. With the first byte even the rest is the record file as found;
// with it odd the rest is the sealed profile, wrapped and sealed here as the program would, so
// that the profile's own reading is reached as well.
#include "account/OfflineAccountCache.h"
#include "platform/Crypto.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace parvane;
    if (size == 0)
        return 0;
    static QTemporaryDir folder;
    static const QString path = folder.path() + QStringLiteral("/offline.json");
    static const QString token = QStringLiteral("fuzz-session-token");
    QByteArray bytes(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    if (data[0] & 1) {
        QJsonObject envelope;
        envelope.insert(QStringLiteral("profile"), QString::fromLatin1(bytes.toBase64()));
        envelope.insert(
            QStringLiteral("signature"),
            QString::fromLatin1(
                Crypto::hmacSha256(OfflineAccountCache::sealingKey(token), bytes).toBase64()));
        bytes = QJsonDocument(envelope).toJson(QJsonDocument::Compact);
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 0;
    file.write(bytes);
    file.close();
    (void)OfflineAccountCache::read(token, path);
    return 0;
}
