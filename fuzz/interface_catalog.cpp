// The interface catalog, "InterfaceTranslations.json".
#include "workspace/InterfaceText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // QByteArray copies the input here, so the decoder reads that copy, not the fuzzer's buffer.
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    (void)parvane::decodedCatalogEntries(bytes);
    return 0;
}
