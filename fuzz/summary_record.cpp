// A saved summary file; what reads is written again.
#include "records/SavedSummary.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    if (const auto summary = parvane::SavedSummary::decode(bytes))
        (void)summary->encode();
    return 0;
}
