#pragma once

#include "audio/AudioBuffer.h"

#include <memory>
#include <optional>
#include <vector>

namespace parvane {

/// Brings buffers of one source format into one output format: channel mixing (to mono by
/// averaging, from mono by copying) and the speexdsp resampler. It keeps the resampler's history
/// from one buffer to the next, so one converter serves one capture route for its whole life.
///
/// Threads: made on the main thread when capture starts; `convert` is then called only on the
/// thread of the route that owns it (never shared, so it takes no lock).
class AudioTap {
public:
    /// None when no converter between the two formats can be made (a rate that is not positive
    /// or no channels on either side).
    static std::unique_ptr<AudioTap> make(const AudioFormat& source, const AudioFormat& output);
    ~AudioTap();
    AudioTap(const AudioTap&) = delete;
    AudioTap& operator=(const AudioTap&) = delete;

    const AudioFormat& source() const { return source_; }
    const AudioFormat& output() const { return output_; }

    /// The frames room made for a buffer of `frames` frames at `sourceRate`: the output frames
    /// it corresponds to, rounded up, plus 128.
    static qsizetype capacity(double outputRate, qsizetype frames, double sourceRate);

    /// One buffer in the source format to a buffer in `output`, or none when the conversion
    /// gives no frames (yet) or the buffer is not in the source format. Samples the resampler has
    /// taken in but not given out come out with later buffers.
    std::optional<AudioBuffer> convert(const AudioBuffer& buffer);

private:
    AudioTap(const AudioFormat& source, const AudioFormat& output);
    AudioFormat source_;
    AudioFormat output_;
    struct Resampler;
    std::unique_ptr<Resampler> resampler_;
    std::vector<float> mixed_;
    std::vector<float> resampled_;
};

} // namespace parvane
