// The glossary file, "NCEAGlossary.json".
#include "language/NCEAGlossary.h"

// The decoder's result is dropped, so refused input ends the run just as accepted input does.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    (void)parvane::NCEAGlossary::decode(bytes);
    return 0;
}
