#pragma once

#include "audio/AudioBuffer.h"

#include <QByteArray>
#include <optional>

namespace parvane {

/// The capture format of the professional engine and the conversion of captured buffers to the
/// relay's 16-bit PCM. Pure functions; any thread (the conversion runs on capture threads).
namespace ProfessionalAudio {

/// 32-bit float samples, 16,000 Hz, one channel.
const AudioFormat& format();

/// The first channel of a float buffer as signed 16-bit little-endian samples: 1.0 and above
/// (and NaN) become 32767, -1.0 and below -32767, others s × 32767 rounded half away from zero.
/// None for an empty buffer or one without float samples.
std::optional<QByteArray> pcm16(const AudioBuffer& buffer);

} // namespace ProfessionalAudio

} // namespace parvane
