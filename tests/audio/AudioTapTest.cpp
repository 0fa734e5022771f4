/*
 * Checks the conversion of audio buffers from one format to another: sample rate, channel count
 * and sample type. Each tap is made for one pair of formats and then fed buffers of its source
 * format; making it gives null for formats it cannot handle, and converting gives an empty result
 * for buffers it does not take. The inputs are computed tones or a few hand-picked samples, so the
 * expected output can be worked out by hand.
 */
#include "audio/AudioTap.h"

#include <cmath>
#include <gtest/gtest.h>
#include <numbers>
#include <vector>

using namespace parvane;

namespace {
// Every channel gets the same value, so averaging them to mono leaves the level unchanged.
// `offset` is the position of the first frame in the whole tone: passing the frames already made
// lets the next block continue the phase without a click.
AudioBuffer sine(const AudioFormat& format, qsizetype frames, double frequency,
                 qsizetype offset = 0) {
    AudioBuffer buffer(format, frames);
    for (qsizetype f = 0; f < frames; ++f) {
        const float value = float(0.5 * std::sin(2 * std::numbers::pi * frequency *
                                                 double(f + offset) / format.sampleRate));
        for (int c = 0; c < format.channels; ++c) {
            if (format.sampleFormat == SampleFormat::float32)
                buffer.floatData()[f * format.channels + c] = value;
            else
                buffer.int16Data()[f * format.channels + c] = int16_t(std::lrint(value * 32767));
        }
    }
    return buffer;
}

double rms(const float* data, qsizetype count) {
    double sum = 0;
    for (qsizetype i = 0; i < count; ++i)
        sum += double(data[i]) * data[i];
    return count ? std::sqrt(sum / double(count)) : 0;
}
} // namespace

TEST(AudioTap, CapacityIsTheRoundedUpOutputLengthPlus128) {
    struct Case {
        double output;
        qsizetype frames;
        double source;
        qsizetype capacity;
    };
    const Case cases[] = {
        {16000, 1024, 48000, 470},  // 341.33 rounds up to 342
        {16000, 1024, 16000, 1152}, // equal rates still get 128 more
        {16000, 441, 44100, 288},   // exactly 160
        {48000, 160, 16000, 608},   {16000, 0, 48000, 128},
    };
    // The rule is frames * output / source, rounded up, plus 128: 160 frames from 16000 to 48000
    // give 480 + 128 = 608, and no frames still give 128.
    for (const Case& c : cases)
        EXPECT_EQ(AudioTap::capacity(c.output, c.frames, c.source), c.capacity)
            << c.frames << " frames " << c.source << " -> " << c.output;
}

TEST(AudioTap, RefusesFormatsItCannotConvert) {
    const AudioFormat good = AudioFormat::echo();
    // A zero rate or channel count in the output, or a negative rate in the source, is enough to
    // get no tap.
    EXPECT_EQ(AudioTap::make(good, {SampleFormat::float32, 0, 1}), nullptr);
    EXPECT_EQ(AudioTap::make(good, {SampleFormat::float32, 16000, 0}), nullptr);
    EXPECT_EQ(AudioTap::make({SampleFormat::float32, -1, 2}, good), nullptr);
    EXPECT_NE(AudioTap::make(good, good), nullptr);
}

// 48 kHz stereo in 1024-frame blocks, as a microphone delivers it, becomes 16 kHz mono: over a
// second the output holds one second of samples (less the few the resampler still holds) and the
// tone keeps its level.
TEST(AudioTap, Resamples48kStereoTo16kMonoWithoutLosingSamples) {
    const AudioFormat source{SampleFormat::float32, 48000, 2};
    auto tap = AudioTap::make(source, AudioFormat::echo());
    ASSERT_NE(tap, nullptr);
    std::vector<float> out;
    // One tap takes all 47 blocks, since what the resampler holds back from one block comes out
    // with a later one; a new tap per block would lose it each time.
    for (int block = 0; block < 47; ++block) {
        auto converted = tap->convert(sine(source, 1024, 440, block * 1024));
        ASSERT_TRUE(converted);
        EXPECT_EQ(converted->format(), AudioFormat::echo());
        EXPECT_LE(converted->frameLength(), AudioTap::capacity(16000, 1024, 48000));
        out.insert(out.end(), converted->floatData(),
                   converted->floatData() + converted->frameLength());
    }
    // 48128 frames at a third of the rate make about 16042.7 samples.
    const double expected = 47 * 1024 / 3.0;
    EXPECT_NEAR(double(out.size()), expected, 64);
    // The first 1000 samples are skipped to leave out the resampler's start. A sine of amplitude
    // 0.5 has an RMS of 0.5 / sqrt(2), about 0.354.
    EXPECT_NEAR(rms(out.data() + 1000, qsizetype(out.size()) - 1000), 0.5 / std::sqrt(2.0), 0.01);
}

TEST(AudioTap, MixesChannelsByAveragingAndCopiesMonoOut) {
    const AudioFormat stereo{SampleFormat::float32, 16000, 2};
    auto down = AudioTap::make(stereo, AudioFormat::echo());
    // Two interleaved frames: (1, 0) averages to 0.5 and (0.5, -0.5) cancels to 0.
    const float left[] = {1.0f, 0.0f, 0.5f, -0.5f};
    auto mono = down->convert(AudioBuffer::fromFloats(stereo, left, 2));
    ASSERT_TRUE(mono);
    ASSERT_EQ(mono->frameLength(), 2);
    EXPECT_FLOAT_EQ(mono->floatData()[0], 0.5f);
    EXPECT_FLOAT_EQ(mono->floatData()[1], 0.0f);

    auto up = AudioTap::make(AudioFormat::echo(), stereo);
    const float one[] = {0.25f};
    auto both = up->convert(AudioBuffer::fromFloats(AudioFormat::echo(), one, 1));
    ASSERT_TRUE(both);
    EXPECT_FLOAT_EQ(both->floatData()[0], 0.25f);
    EXPECT_FLOAT_EQ(both->floatData()[1], 0.25f);
}

TEST(AudioTap, ConvertsTo16BitWithClipping) {
    const AudioFormat pcm{SampleFormat::int16, 16000, 1};
    auto tap = AudioTap::make(AudioFormat::echo(), pcm);
    // Values beyond full scale must stop at the 16-bit limits instead of wrapping round, and NaN,
    // which has no integer value, must become silence.
    const float samples[] = {0.5f, 1.5f, -2.0f, NAN};
    auto out = tap->convert(AudioBuffer::fromFloats(AudioFormat::echo(), samples, 4));
    ASSERT_TRUE(out);
    EXPECT_EQ(out->int16Data()[0], 16384);
    EXPECT_EQ(out->int16Data()[1], 32767);
    EXPECT_EQ(out->int16Data()[2], -32768);
    EXPECT_EQ(out->int16Data()[3], 0);
    EXPECT_EQ(out->bytes().size(), 8);
}

TEST(AudioTap, GivesNothingForEmptyOrForeignBuffers) {
    auto tap = AudioTap::make(AudioFormat::echo(), AudioFormat::echo());
    EXPECT_FALSE(tap->convert(AudioBuffer(AudioFormat::echo(), 0)));
    // This buffer differs from the tap's source format in its rate alone, which is enough to be
    // turned away.
    EXPECT_FALSE(tap->convert(AudioBuffer({SampleFormat::float32, 48000, 1}, 10)));
}
