/*
 * Allocates, fills and shortens a block of interleaved samples, keeping the byte count equal to
 * frames times bytes per frame.
 */
#include "audio/AudioBuffer.h"

#include <algorithm>
#include <cstring>

namespace parvane {

AudioBuffer::AudioBuffer(AudioFormat format, qsizetype frames)
    : format_(format), frames_(std::max<qsizetype>(frames, 0)),
      data_(frames_ * format.bytesPerFrame(), '\0') {}

AudioBuffer AudioBuffer::fromFloats(AudioFormat format, const float* samples, qsizetype frames) {
    AudioBuffer buffer(format, frames);
    if (format.sampleFormat == SampleFormat::float32 && frames > 0)
        std::memcpy(buffer.floatData(), samples, size_t(frames) * format.channels * sizeof(float));
    return buffer;
}

void AudioBuffer::setFrameLength(qsizetype frames) {
    // The current length is the upper bound: asking for 200 of 160 frames keeps 160, and -5 gives
    // 0.
    frames_ = std::clamp<qsizetype>(frames, 0, frames_);
    data_.truncate(frames_ * format_.bytesPerFrame());
}

} // namespace parvane
