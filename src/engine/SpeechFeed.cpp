/*
 * Converts captured buffers to 16-bit samples and passes them on in arrival order. The stream's
 * handler calls drain, which empties the stream under the lock and then finishes the input if the
 * stream has ended.
 */
#include "engine/SpeechFeed.h"

#include <algorithm>
#include <cmath>

namespace parvane {

std::vector<std::int16_t> SpeechFeed::samples(const AudioBuffer& buffer) {
    const std::size_t count =
        std::size_t(buffer.frameLength()) * std::size_t(std::max(0, buffer.format().channels));
    std::vector<std::int16_t> out(count);
    if (buffer.format().sampleFormat == SampleFormat::int16) {
        std::copy_n(buffer.int16Data(), count, out.begin());
    } else {
        const float* in = buffer.floatData();
        // The upper bound keeps full scale in range: 1.0 would scale to 32768, one too many for 16
        // bits, while the clamped value rounds to 32767. The lower bound gives exactly -32768.
        for (std::size_t i = 0; i < count; ++i)
            out[i] =
                std::int16_t(std::lrint(std::clamp(in[i], -1.0f, 0.9999690055847168f) * 32768.0f));
    }
    return out;
}

void SpeechFeed::drain() {
    std::lock_guard guard(lock);
    while (std::optional<AudioBuffer> buffer = stream.tryNext())
        input.yield(samples(*buffer));
    // Checked after the loop, so buffers still waiting at the end are passed on before the input
    // closes.
    if (stream.atEnd())
        input.finish();
}

std::shared_ptr<SpeechFeed> SpeechFeed::make(SpeechInput input) {
    auto feed = std::make_shared<SpeechFeed>(std::move(input));
    // A weak reference: the stream keeps its handler, and the feed keeps the stream.
    feed->stream.setAvailableHandler([weak = std::weak_ptr<SpeechFeed>(feed)] {
        if (const std::shared_ptr<SpeechFeed> held = weak.lock())
            held->drain();
    });
    return feed;
}

} // namespace parvane
