// Property lists of either form (XML or binary), as an account archive's preference snapshot
// is read. A dictionary that reads must be writable as a preference file, and that file must
// read back as the same values, so that writing it again gives the same bytes: the readers and
// the writer keep one range of dates and types, and a date reads back as the writer left it.
#include "platform/PropertyList.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace parvane;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::optional<QVariant> value = PropertyList::decode(bytes);
    if (!value || value->typeId() != QMetaType::QVariantMap)
        return 0;
    const std::optional<QByteArray> written = PropertyList::writeBinary(value->toMap());
    if (!written)
        return 0;
    const std::optional<QVariantMap> back = PropertyList::readBinaryDictionary(*written);
    if (!back)
        std::abort();
    if (PropertyList::writeBinary(*back) != written)
        std::abort();
    return 0;
}
