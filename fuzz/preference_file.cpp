// The preference file reader: a suite's binary property list, as read at every start.
#include "platform/PropertyList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    if (const auto values = parvane::PropertyList::readBinaryDictionary(bytes))
        (void)parvane::PropertyList::writeBinary(*values);
    return 0;
}
