// One message of the interpretation relay.
#include "engine/ProfessionalMessage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    (void)parvane::ProfessionalMessage::decode(bytes);
    return 0;
}
