// The two answers about new releases: the service's release status reply (first byte even)
// and the signed release feed (first byte odd). The feed is read twice: as it came, and signed
// with the key the reader is given, so that the document behind the signature is read too. A
// release status that reads must be stored and read back as it is.
#include "account/AccountAPI.h"
#include "notices/ReleaseNotices.h"
#include "platform/UpdateFeed.h"

#include <QJsonDocument>
#include <cstdlib>
#include <memory>
#include <openssl/evp.h>

namespace {

using namespace parvane;
using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

Key signingKey() {
    const QByteArray seed(32, '\x5a');
    return Key(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr,
                                            reinterpret_cast<const unsigned char*>(seed.data()),
                                            size_t(seed.size())),
               &EVP_PKEY_free);
}

QByteArray publicKey(EVP_PKEY* key) {
    QByteArray raw(32, Qt::Uninitialized);
    size_t length = size_t(raw.size());
    if (EVP_PKEY_get_raw_public_key(key, reinterpret_cast<unsigned char*>(raw.data()), &length) !=
        1)
        std::abort();
    return raw;
}

QByteArray signature(EVP_PKEY* key, const QByteArray& message) {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                    &EVP_MD_CTX_free);
    QByteArray signature(64, Qt::Uninitialized);
    size_t length = size_t(signature.size());
    if (EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key) != 1 ||
        EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &length,
                       reinterpret_cast<const unsigned char*>(message.constData()),
                       size_t(message.size())) != 1)
        std::abort();
    return signature;
}

void releaseStatus(const QByteArray& body) {
    const ServiceResult<ReleaseStatus> status = AccountAPI::decode<ReleaseStatus>(body);
    (void)AccountAPI::decode<std::optional<ReleaseStatus>>(body);
    if (!status)
        return;
    const QByteArray stored = QJsonDocument(status.value().toJson()).toJson();
    const ServiceResult<ReleaseStatus> reread = AccountAPI::decode<ReleaseStatus>(stored);
    if (!reread || !(reread.value() == status.value()))
        std::abort(); // a stored status would not read back as it was
}

void feed(const QByteArray& document) {
    static const Key key = signingKey();
    static const QByteArray verifying = publicKey(key.get());
    (void)UpdateFeed::read(document, verifying);
    const QByteArray signed_ = document + "<!-- sparkle-signatures:\nedSignature: " +
                               signature(key.get(), document).toBase64() +
                               "\nlength: " + QByteArray::number(document.size()) + "\n-->\n";
    const auto item = UpdateFeed::read(signed_, verifying);
    if (item && (!UpdateFeed::isAllowedAddress(item.value().url) ||
                 item.value().signature.size() != 64 || item.value().length <= 0))
        std::abort(); // an item was offered that the reader should have passed over
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const QByteArray body(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    if (data[0] % 2 == 0)
        releaseStatus(body);
    else
        feed(body);
    return 0;
}
