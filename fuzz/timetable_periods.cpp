// The stored weekly timetable: a JSON array of periods.
#include "records/Period.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    (void)parvane::Period::decodeList(bytes);
    return 0;
}
