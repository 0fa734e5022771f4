// The language-pack catalog, resolved against its own address.
#include "language/PackCatalog.h"

#include <QUrl>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    static const QUrl base(QStringLiteral("https://packs.example.org/catalog/v1.json"));
    (void)parvane::PackCatalog::parse(bytes, base);
    return 0;
}
