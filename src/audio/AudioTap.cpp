/*
 * Converts audio blocks in three steps: mix to the output's channel count as floats, resample if
 * the rates differ, then write the output sample type. `make` checks both formats and sets up the
 * resampler, and `convert` reuses it and the scratch vectors from call to call. Blocks must arrive
 * in stream order, because the resampler's history carries over.
 */
#include "audio/AudioTap.h"

#include <algorithm>
#include <cmath>
#include <speex/speex_resampler.h>

namespace parvane {

namespace {
// Quality 5 of 10: the "desktop" setting, well above what speech recognition needs and still
// cheap at 16 kHz.
constexpr int resamplerQuality = 5;
constexpr double largestRate = 768000;

// Rates must be whole numbers because the resampler takes integers: the cast in `make` would cut
// 44100.5 to 44100.
bool usable(const AudioFormat& format) {
    return format.isValid() && format.sampleRate <= largestRate && format.channels <= 64 &&
           format.sampleRate == std::round(format.sampleRate);
}
} // namespace

struct AudioTap::Resampler {
    SpeexResamplerState* state = nullptr;
    ~Resampler() {
        if (state)
            speex_resampler_destroy(state);
    }
};

AudioTap::AudioTap(const AudioFormat& source, const AudioFormat& output)
    : source_(source), output_(output) {}

// Defined here because `Resampler` is incomplete in the header and `unique_ptr` needs the full
// type to delete it.
AudioTap::~AudioTap() = default;

std::unique_ptr<AudioTap> AudioTap::make(const AudioFormat& source, const AudioFormat& output) {
    if (!usable(source) || !usable(output))
        return nullptr;
    std::unique_ptr<AudioTap> tap(new AudioTap(source, output));
    // With equal rates `resampler_` stays null, which makes `convert` use the mixed samples
    // directly.
    if (source.sampleRate != output.sampleRate) {
        int error = 0;
        tap->resampler_ = std::make_unique<Resampler>();
        tap->resampler_->state =
            speex_resampler_init(spx_uint32_t(output.channels), spx_uint32_t(source.sampleRate),
                                 spx_uint32_t(output.sampleRate), resamplerQuality, &error);
        if (!tap->resampler_->state || error != RESAMPLER_ERR_SUCCESS)
            return nullptr;
        // Start without the filter's run-in silence, so the first buffer already carries sound.
        speex_resampler_skip_zeros(tap->resampler_->state);
    }
    return tap;
}

// For 1024 frames from 44100 to 16000 Hz, 371.5 rounds up to 372, and 128 more gives 500.
qsizetype AudioTap::capacity(double outputRate, qsizetype frames, double sourceRate) {
    return qsizetype(std::ceil(outputRate * double(frames) / sourceRate)) + 128;
}

std::optional<AudioBuffer> AudioTap::convert(const AudioBuffer& buffer) {
    const AudioFormat& in = buffer.format();
    if (in != source_ || buffer.isEmpty())
        return std::nullopt;
    const qsizetype frames = buffer.frameLength();
    const int inChannels = in.channels;
    const int outChannels = output_.channels;

    // Channel mixing into float samples of the output channel count.
    mixed_.assign(size_t(frames) * outChannels, 0.0f);
    auto sample = [&](qsizetype frame, int channel) -> float {
        const qsizetype index = frame * inChannels + channel;
        return in.sampleFormat == SampleFormat::float32 ? buffer.floatData()[index]
                                                        : buffer.int16Data()[index] / 32768.0f;
    };
    for (qsizetype f = 0; f < frames; ++f) {
        float* out = mixed_.data() + f * outChannels;
        if (inChannels == outChannels) {
            for (int c = 0; c < outChannels; ++c)
                out[c] = sample(f, c);
        } else if (inChannels == 1) {
            const float value = sample(f, 0);
            std::fill(out, out + outChannels, value);
        } else {
            // Each output channel averages the input channels that fold onto it.
            for (int c = 0; c < outChannels; ++c) {
                float sum = 0;
                int count = 0;
                // The step is the output channel count: from 6 channels to 2, output 0 averages
                // inputs 0, 2 and 4. From 2 to 3, output 2 finds no input, so `count` is 0 and it
                // stays silent.
                for (int i = c; i < inChannels; i += outChannels) {
                    sum += sample(f, i);
                    ++count;
                }
                out[c] = count ? sum / float(count) : 0.0f;
            }
        }
    }

    const qsizetype room = capacity(output_.sampleRate, frames, in.sampleRate);
    const float* result = mixed_.data();
    qsizetype produced = frames;
    if (resampler_) {
        resampled_.resize(size_t(room) * outChannels);
        // Both counts are per channel and the call updates them: `outFrames` goes in as the room
        // and comes back as the frames written.
        spx_uint32_t inFrames = spx_uint32_t(frames);
        spx_uint32_t outFrames = spx_uint32_t(room);
        const int status = speex_resampler_process_interleaved_float(
            resampler_->state, mixed_.data(), &inFrames, resampled_.data(), &outFrames);
        if (status != RESAMPLER_ERR_SUCCESS)
            return std::nullopt;
        result = resampled_.data();
        produced = qsizetype(outFrames);
    }
    if (produced <= 0)
        return std::nullopt;

    AudioBuffer converted(output_, room);
    const size_t count = size_t(produced) * outChannels;
    if (output_.sampleFormat == SampleFormat::float32) {
        std::copy(result, result + count, converted.floatData());
    } else {
        int16_t* out = converted.int16Data();
        for (size_t i = 0; i < count; ++i) {
            // `std::clamp` lets NaN through, so non-finite values become 0 first. The upper bound
            // keeps 1.0 from becoming 32768, which does not fit: it gives 32767, while -1.0 gives
            // -32768.
            const float value = std::isfinite(result[i]) ? result[i] : 0.0f;
            out[i] = int16_t(std::lrint(std::clamp(value, -1.0f, 0.9999690055847168f) * 32768.0f));
        }
    }
    // `converted` starts with `room` frames because it can be shortened but not lengthened: 160
    // frames at equal rates get 288, then are cut to 160.
    converted.setFrameLength(produced);
    return converted;
}

} // namespace parvane
