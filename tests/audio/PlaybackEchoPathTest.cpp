#include "audio/PlaybackEchoPath.h"

#include "support/FakeClock.h"

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

using namespace parvane;
using namespace std::chrono_literals;

namespace {
constexpr uint64_t sampleNs = 62'500; // one 16 kHz sample

AudioBuffer block(float value, qsizetype frames = 160) {
    std::vector<float> samples(std::size_t(frames), value);
    return AudioBuffer::fromFloats(PlaybackEchoPath::format(), samples.data(), frames);
}

std::vector<AudioBuffer> drain(AudioStream& stream) {
    std::vector<AudioBuffer> out;
    while (auto buffer = stream.tryNext())
        out.push_back(std::move(*buffer));
    return out;
}
} // namespace

TEST(PlaybackEchoPath, PositionsRoundHostTimeToTheNearest16kSample) {
    struct Case {
        uint64_t ns;
        int64_t position;
    };
    const Case cases[] = {{0, 0},     {31'249, 0}, {31'250, 1}, {62'500, 1}, {1'000'000'000, 16000},
                          {93'750, 2}};
    for (const Case& c : cases)
        EXPECT_EQ(PlaybackEchoPath::position(c.ns), c.position) << c.ns;
}

TEST(PlaybackEchoPath, CannotBeMadeWithoutAConverterToTheConsumer) {
    AudioStream stream;
    EXPECT_EQ(PlaybackEchoPath::make({SampleFormat::float32, 0, 1}, stream.continuation()),
              nullptr);
}

// Each microphone block is held 45 ms of the clock after it reached the path's worker, then
// emitted in order; blocks without samples are ignored at the door.
TEST(PlaybackEchoPath, HoldsMicrophoneBlocks45Milliseconds) {
    parvane::support::FakeClock::Installed clock;
    AudioStream stream;
    auto path = PlaybackEchoPath::make(PlaybackEchoPath::format(), stream.continuation());
    ASSERT_TRUE(path);
    path->microphone(block(0.1f), 1'000'000'000);
    path->microphone(AudioBuffer(PlaybackEchoPath::format(), 0), 1'010'000'000);
    path->microphone(block(0.2f), 1'000'000'000 + 160 * sampleNs);
    path->waitUntilQueued();
    clock->advance(44ms);
    path->waitUntilQueued();
    EXPECT_EQ(stream.pending(), 0u);
    clock->advance(1ms);
    path->waitUntilQueued();
    const auto out = drain(stream);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_FLOAT_EQ(out[0].floatData()[0], 0.1f); // nothing played: passed through unchanged
    EXPECT_FLOAT_EQ(out[1].floatData()[0], 0.2f);
    EXPECT_EQ(out[0].frameLength(), 160);
    path->stop();
}

// stop() emits every held block, in order, before it returns; their timers do nothing later,
// and blocks that arrive after it never reach the stream.
TEST(PlaybackEchoPath, StopFlushesHeldBlocksAndIgnoresLaterOnes) {
    parvane::support::FakeClock::Installed clock;
    AudioStream stream;
    auto path = PlaybackEchoPath::make(PlaybackEchoPath::format(), stream.continuation());
    for (int i = 0; i < 3; ++i)
        path->microphone(block(0.1f * float(i + 1)), 2'000'000'000 + uint64_t(i) * 160 * sampleNs);
    path->stop();
    auto out = drain(stream);
    ASSERT_EQ(out.size(), 3u);
    for (int i = 0; i < 3; ++i)
        EXPECT_FLOAT_EQ(out[std::size_t(i)].floatData()[0], 0.1f * float(i + 1));
    EXPECT_FALSE(stream.isFinished()); // the session model finishes the stream

    path->microphone(block(0.5f), 3'000'000'000);
    path->reference(block(0.5f), 3'000'000'000);
    path->waitUntilQueued();
    clock->advance(100ms);
    path->waitUntilQueued();
    EXPECT_EQ(stream.pending(), 0u);
    path->stop(); // a second stop does nothing
    EXPECT_EQ(stream.pending(), 0u);
}

// Emitted blocks are converted to the consumer's format.
TEST(PlaybackEchoPath, ConvertsToTheConsumersFormat) {
    parvane::support::FakeClock::Installed clock;
    AudioStream stream;
    const AudioFormat pcm{SampleFormat::int16, 16000, 1};
    auto path = PlaybackEchoPath::make(pcm, stream.continuation());
    ASSERT_TRUE(path);
    path->microphone(block(0.5f), 1'000'000'000);
    path->stop();
    auto out = drain(stream);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].format(), pcm);
    EXPECT_EQ(out[0].int16Data()[0], 16384);
}

// Dropping the path while blocks are held (its owner went away mid-capture) must not crash
// when the held timers wake later.
TEST(PlaybackEchoPath, DroppingThePathWithHeldBlocksIsSafe) {
    parvane::support::FakeClock::Installed clock;
    AudioStream stream;
    auto path = PlaybackEchoPath::make(PlaybackEchoPath::format(), stream.continuation());
    path->microphone(block(0.1f), 1'000'000'000);
    path->waitUntilQueued();
    path.reset();
    clock->advance(100ms);
    EXPECT_EQ(stream.pending(), 0u);
}

// While the canceller is seated, a block whose reference at the seated delay has not arrived
// when its hold ends (the computer's sound came late) waits for it, up to 50 ms more, and the
// blocks behind it keep their order.
TEST(PlaybackEchoPath, ASeatedBlockWaitsForALateReference) {
    struct Case {
        const char* name;
        bool referenceComes;
    };
    for (const Case c : {Case{"the reference comes late", true}, Case{"it never comes", false}}) {
        SCOPED_TRACE(c.name);
        parvane::support::FakeClock::Installed clock;
        AudioStream stream;
        auto path = PlaybackEchoPath::make(PlaybackEchoPath::format(), stream.continuation());
        ASSERT_TRUE(path);
        // Smoothed noise as the computer's sound; the microphone hears half of it 1000
        // samples late.
        std::vector<float> ref(16000 * 3);
        unsigned seed = 5;
        float smooth = 0;
        for (float& v : ref) {
            seed = seed * 1103515245u + 12345u;
            smooth = 0.7f * smooth + 0.3f * (float(seed >> 16 & 0x7fff) / 16384.0f - 1.0f);
            v = smooth;
        }
        const uint64_t t0 = 1'000'000'000; // position 16000
        auto refBlock = [&](int i) {
            return AudioBuffer::fromFloats(PlaybackEchoPath::format(), ref.data() + 160 * i, 160);
        };
        auto micBlock = [&](int i) {
            std::vector<float> samples(160);
            for (int k = 0; k < 160; ++k) {
                const int at = 160 * i + k - 1000;
                samples[std::size_t(k)] = at >= 0 ? 0.5f * ref[std::size_t(at)] : 0.0f;
            }
            return AudioBuffer::fromFloats(PlaybackEchoPath::format(), samples.data(), 160);
        };
        const uint64_t step = 160 * sampleNs;
        int i = 0;
        for (; i < 150; ++i) {
            path->reference(refBlock(i), t0 + uint64_t(i) * step);
            path->microphone(micBlock(i), t0 + uint64_t(i) * step);
            path->waitUntilQueued();
            clock->advance(10ms);
        }
        clock->advance(45ms);
        path->waitUntilQueued();
        auto before = drain(stream);
        ASSERT_EQ(before.size(), 150u);
        EXPECT_NE(before.back().floatData()[0], micBlock(149).floatData()[0]); // cancelling

        // Eight microphone blocks with no new reference: the first five have theirs (it lies
        // 920 samples back, the echo's 1000 less the canceller's 80-sample lead), the others
        // must wait.
        for (int k = 0; k < 8; ++k)
            path->microphone(micBlock(i + k), t0 + uint64_t(i + k) * step);
        path->waitUntilQueued();
        clock->advance(45ms);
        path->waitUntilQueued();
        EXPECT_EQ(drain(stream).size(), 5u);
        if (c.referenceComes) {
            for (int k = 0; k < 8; ++k)
                path->reference(refBlock(i + k), t0 + uint64_t(i + k) * step);
            path->waitUntilQueued();
            EXPECT_EQ(drain(stream).size(), 3u);
        } else {
            clock->advance(49ms);
            path->waitUntilQueued();
            EXPECT_EQ(stream.pending(), 0u);
            clock->advance(1ms);
            path->waitUntilQueued();
            EXPECT_EQ(drain(stream).size(), 3u);
        }
        path->stop();
    }
}
