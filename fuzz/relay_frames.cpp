// What the relay's server sends over its WebSocket: the answer to the opening request, then
// frames, read in pieces of changing size so headers and payloads arrive apart.
#include "engine/WebSocketWire.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace parvane::WebSocketWire;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const Opening opening = readOpening(bytes, QByteArrayLiteral("dGhlIHNhbXBsZSBub25jZQ=="));
    const QByteArray frames =
        opening.state == Opening::State::accepted ? bytes.mid(opening.headerLength) : bytes;
    FrameReader reader(64 * 1024);
    qsizetype at = 0;
    for (qsizetype step = 0; at < frames.size(); ++step) {
        const qsizetype piece = 1 + (step * 7) % 13;
        (void)reader.read(frames.mid(at, piece));
        at += piece;
    }
    return 0;
}
