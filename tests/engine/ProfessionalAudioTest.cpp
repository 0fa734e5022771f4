/*
 * Checks how float audio becomes 16-bit little-endian bytes, and that empty buffers or other
 * sample types give no result.
 */
#include "engine/ProfessionalAudio.h"

#include <QtEndian>
#include <cmath>
#include <gtest/gtest.h>

namespace parvane {
namespace {

TEST(ProfessionalAudio, SamplesBecomeLittleEndian16Bit) {
    const float in[] = {1.0f, -1.0f, -2.0f, 0.5f, -0.5f, 0.0f, 2.0f, NAN, 0.25f};
    // Samples are limited to ±1, scaled by 32767 and rounded: 0.5 gives 16383.5, so 16384, and -2
    // gives -32767, not -32768. NaN comes out as 32767.
    const qint16 expected[] = {32767, -32767, -32767, 16384, -16384, 0, 32767, 32767, 8192};
    const auto buffer = AudioBuffer::fromFloats(ProfessionalAudio::format(), in, 9);
    const auto bytes = ProfessionalAudio::pcm16(buffer);
    ASSERT_TRUE(bytes);
    ASSERT_EQ(bytes->size(), 18);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(qFromLittleEndian<qint16>(bytes->constData() + 2 * i), expected[i]) << i;
}

TEST(ProfessionalAudio, EmptyOrNonFloatBuffersGiveNothing) {
    EXPECT_FALSE(ProfessionalAudio::pcm16(AudioBuffer(ProfessionalAudio::format(), 0)));
    EXPECT_FALSE(ProfessionalAudio::pcm16(AudioBuffer({SampleFormat::int16, 16000, 1}, 10)));
    EXPECT_EQ(ProfessionalAudio::format(), (AudioFormat{SampleFormat::float32, 16000, 1}));
}

} // namespace
} // namespace parvane
