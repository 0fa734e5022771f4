/*
 * Turns captured float buffers into the 16-bit samples that the relay client sends, keeping one
 * channel of each frame.
 */
#include "engine/ProfessionalAudio.h"

#include <QtEndian>
#include <algorithm>
#include <cmath>

namespace parvane {

const AudioFormat& ProfessionalAudio::format() {
    static const AudioFormat format{SampleFormat::float32, 16000, 1};
    return format;
}

std::optional<QByteArray> ProfessionalAudio::pcm16(const AudioBuffer& buffer) {
    const AudioFormat& format = buffer.format();
    if (format.sampleFormat != SampleFormat::float32 || format.channels < 1 ||
        buffer.frameLength() == 0 || buffer.bytes().isEmpty())
        return std::nullopt;
    const qsizetype frames = buffer.frameLength();
    const int channels = format.channels;
    const float* samples = buffer.floatData();
    QByteArray bytes;
    bytes.resize(frames * 2);
    char* out = bytes.data();
    for (qsizetype i = 0; i < frames; ++i) {
        const float s = samples[i * channels];
        qint16 value;
        // NaN fails every ordered comparison and would reach lround, which has no defined result
        // for it, so it is caught first. Below that, -2.0 is raised to -1.0 and gives -32767, and
        // 0.5 gives 16383.5, rounded to 16384.
        if (std::isnan(s) || s >= 1.0f)
            value = 32767;
        else
            value = qint16(std::lround(double(std::max(s, -1.0f)) * 32767.0));
        qToLittleEndian<qint16>(value, out + i * 2);
    }
    return bytes;
}

} // namespace parvane
