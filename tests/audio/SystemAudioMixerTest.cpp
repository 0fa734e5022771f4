#include "audio/SystemAudioMixer.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace parvane;

namespace {
constexpr int64_t prime = int64_t(SystemAudioMixer::primeSamples);

std::vector<float> filled(std::size_t count, float value) {
    return std::vector<float>(count, value);
}

std::vector<float> ramp(std::size_t count, float first) {
    std::vector<float> values(count);
    for (std::size_t i = 0; i < count; ++i)
        values[i] = first + float(i);
    return values;
}

// A block of a monitor stream as the server hands it over: its size, and how many samples after
// its last sample was played it reached us. The mixer is told the mix position of an arrival:
// a block that arrives on time ends just before it.
struct Block {
    std::size_t size;
    int64_t lag;
};

// The first blocks of monitor streams as the server split them, measured on a real server
// (arrival times against the count received so far). A one-sample block is held back and
// comes with the next one, 10 ms late. After these the blocks are 160 samples, 2 late.
const std::vector<Block> usualStart = {{152, 5}, {160, 2}, {1, 160}, {160, 0}, {160, 0},
                                       {160, 2}, {1, 160}, {160, 1}, {160, 4}};
const std::vector<Block> tinyStart = {{4, 1},   {6, 160}, {160, 0}, {160, 0}, {1, 160},
                                      {160, 2}, {160, 1}, {160, 5}, {1, 160}};
const std::vector<Block> lateOneStart = {{152, 0}, {1, 160}, {160, 1}, {160, 0},
                                         {160, 1}, {1, 160}, {160, 1}, {160, 1}};
const std::vector<Block> oddStart = {{153, 3}, {160, 0}, {160, 0}, {1, 160}, {160, 1},
                                     {160, 2}, {160, 0}, {1, 160}, {159, 2}};

// Plays `sound` on input `id`, split as `start` says, while the mixer is clocked every 10 ms at
// `phase`. The server counts `rate` samples for each of ours and starts counting at mix
// position `playedAt`; the stream's sample k is its sample `firstIndex + k`. Several streams are
// run by giving several; returns the mix.
struct Stream {
    uint32_t id;
    std::vector<float> sound;
    std::vector<Block> start;
    std::size_t firstIndex = 0;
};

std::vector<float> play(const std::vector<Stream>& streams, int64_t playedAt, int64_t phase,
                        int64_t length, double rate = 1.0) {
    struct Arrival {
        int64_t at;
        uint32_t id;
        std::size_t from;
        std::size_t size;
    };
    std::vector<Arrival> arrivals;
    for (const Stream& stream : streams) {
        std::size_t sent = 0;
        std::size_t index = 0;
        while (sent < stream.sound.size()) {
            Block block = index < stream.start.size() ? stream.start[index] : Block{160, 2};
            block.size = std::min(block.size, stream.sound.size() - sent);
            const double played = double(stream.firstIndex + sent + block.size) / rate;
            arrivals.push_back(
                {playedAt + std::llround(played) + block.lag, stream.id, sent, block.size});
            sent += block.size;
            ++index;
        }
    }
    std::stable_sort(arrivals.begin(), arrivals.end(),
                     [](const Arrival& a, const Arrival& b) { return a.at < b.at; });
    SystemAudioMixer mixer;
    for (const Stream& stream : streams)
        mixer.add(stream.id);
    std::vector<float> mix;
    auto next = arrivals.begin();
    for (int64_t tick = phase; tick <= length; tick += 160) {
        for (; next != arrivals.end() && next->at < tick; ++next) {
            const Stream& stream = *std::find_if(streams.begin(), streams.end(),
                                                 [&](const Stream& s) { return s.id == next->id; });
            mixer.push(next->id, stream.sound.data() + next->from, next->size, next->at);
        }
        const auto block = mixer.take(std::size_t(tick - mixer.position()));
        mix.insert(mix.end(), block.begin(), block.end());
    }
    return mix;
}

int64_t whereIs(const std::vector<float>& mix, float value) {
    const auto it = std::find(mix.begin(), mix.end(), value);
    return it == mix.end() ? -1 : int64_t(it - mix.begin());
}
} // namespace

TEST(SystemAudioMixer, GivesSilenceWhileNothingPlays) {
    SystemAudioMixer mixer;
    EXPECT_EQ(mixer.take(160), filled(160, 0.0f));
    mixer.add(1);
    EXPECT_EQ(mixer.take(160), filled(160, 0.0f));
    EXPECT_EQ(mixer.position(), 320);
}

// A stream's first sample is placed the priming gap after it was played, however the server
// split its first blocks and whenever the clock ticks: two streams that play the same sound at
// the same moment land on the same sample of the mix, so the echo reference does not move
// against the echo when a new stream starts.
TEST(SystemAudioMixer, PlacesEveryStreamByWhenItWasPlayed) {
    const std::vector<std::pair<std::vector<Block>, std::vector<Block>>> pairs = {
        {usualStart, tinyStart},
        {usualStart, lateOneStart},
        {tinyStart, oddStart},
        {lateOneStart, oddStart}};
    const auto sound = ramp(4000, 1.0f);
    const int64_t playedAt = 1000;
    for (const int64_t phase : {3, 47, 90, 159}) {
        for (std::size_t p = 0; p < pairs.size(); ++p) {
            SCOPED_TRACE("pair " + std::to_string(p) + ", clock phase " + std::to_string(phase));
            const auto first = play({{1, sound, pairs[p].first}}, playedAt, phase, 6000);
            const auto second = play({{1, sound, pairs[p].second}}, playedAt, phase, 6000);
            for (const float value : {1.0f, 200.0f, 3000.0f}) {
                const int64_t a = whereIs(first, value);
                const int64_t b = whereIs(second, value);
                ASSERT_GE(a, 0);
                ASSERT_GE(b, 0);
                EXPECT_LE(std::abs(a - b), 3) << "sample " << value;
                EXPECT_NEAR(double(a), double(playedAt + prime + int64_t(value) - 1), 6.0);
            }
            // Both at once: the second plays the same sound inverted, so they cancel in the mix
            // wherever they are on the same sample (a few samples apart leave that few).
            auto inverted = sound;
            for (float& v : inverted)
                v = -v;
            const auto both = play({{1, sound, pairs[p].first}, {2, inverted, pairs[p].second}},
                                   playedAt, phase, 6000);
            const int64_t from = playedAt + prime + 10;
            float worst = 0.0f;
            for (int64_t i = from; i < from + 3900; ++i)
                worst = std::max(worst, std::abs(both[std::size_t(i)]));
            EXPECT_LE(worst, 3.0f);
        }
    }
}

// The server's clock runs a little fast or slow against ours, and so does the echo of what it
// plays: a stream that plays on keeps the server's count, and a new stream after it continues
// the server's timeline instead of falling back to where our clock puts it.
TEST(SystemAudioMixer, ANewStreamContinuesTheServersTimeline) {
    for (const double rate : {1.0001, 0.9999}) {
        SCOPED_TRACE("rate " + std::to_string(rate));
        const std::size_t first = 20 * 16000; // 20 s
        const std::size_t gap = 19200;        // 1.2 s
        const auto earlier = ramp(first, 1.0f);
        const auto later = ramp(3200, float(first + gap + 1));
        const int64_t length = int64_t(first + gap) + 8000;
        const auto mix = play({{1, earlier, usualStart}, {2, later, tinyStart, first + gap}}, 1000,
                              70, length, rate);
        // Where the first stream's timeline puts the server's samples.
        const int64_t base = whereIs(mix, float(first)) - int64_t(first - 1);
        ASSERT_GT(base, 0);
        for (const std::size_t index : {first + gap, first + gap + 3000}) {
            const int64_t at = whereIs(mix, float(index + 1));
            ASSERT_GE(at, 0);
            // Within the arrival jitter and the 2 samples the clocks drift apart over the gap
            // (where our clock alone would put it 34 off).
            EXPECT_LE(std::abs(at - (base + int64_t(index))), 5) << "sample " << index;
        }
    }
}

// Until the mix reaches a stream's first sample, a later arrival that shows its first blocks
// came late moves it earlier; once it sounds it stays where it is.
TEST(SystemAudioMixer, ALateFirstBlockIsPlacedByTheArrivalsAfterIt) {
    SystemAudioMixer mixer;
    mixer.add(1);
    mixer.take(1000);
    const auto a = ramp(100, 1.0f);
    mixer.push(1, a.data(), a.size(), 1150); // played at 1000..1099, came 50 late
    const auto b = ramp(100, 101.0f);
    mixer.push(1, b.data(), b.size(), 1200); // on time: sample 1 was played at 1000
    auto mix = mixer.take(prime + 200);
    EXPECT_EQ(whereIs(mix, 1.0f), prime);
    // Sounding now: a block that arrives early for its place does not move it.
    const auto c = ramp(100, 201.0f);
    mixer.push(1, c.data(), c.size(), mixer.position() - prime + 50);
    mix = mixer.take(400);
    EXPECT_EQ(whereIs(mix, 201.0f), 0);
}

// Inputs are summed sample for sample, each from its own place.
TEST(SystemAudioMixer, SumsInputs) {
    SystemAudioMixer mixer;
    mixer.add(1);
    mixer.add(2);
    const auto a = filled(160, 0.25f);
    const auto b = filled(160, 0.5f);
    mixer.push(1, a.data(), a.size(), 160);
    mixer.push(2, b.data(), b.size(), 200); // played 40 samples later
    EXPECT_EQ(mixer.take(prime), filled(prime, 0.0f));
    const auto mix = mixer.take(240);
    EXPECT_EQ(mix[0], 0.25f);
    EXPECT_EQ(mix[39], 0.25f);
    EXPECT_EQ(mix[40], 0.75f);
    EXPECT_EQ(mix[159], 0.75f);
    EXPECT_EQ(mix[160], 0.5f);
    EXPECT_EQ(mix[199], 0.5f);
    EXPECT_EQ(mix[200], 0.0f);
}

// An input that runs dry is padded with silence and keeps its place on the timeline: what
// arrives late for the padded part is dropped. After a real pause it is placed afresh.
TEST(SystemAudioMixer, RunningDryPadsWithSilenceAndKeepsTheTimeline) {
    SystemAudioMixer mixer;
    mixer.add(1);
    const auto first = ramp(160, 1.0f);
    mixer.push(1, first.data(), first.size(), 160); // samples 1..160 at prime..prime+159
    auto mix = mixer.take(std::size_t(prime) + 80);
    mix = mixer.take(160); // 80 left, 80 padded
    EXPECT_EQ(mix[79], 160.0f);
    EXPECT_EQ(mix[80], 0.0f);
    const auto next = ramp(100, 1000.0f);
    mixer.push(1, next.data(), next.size(), 300); // arrives early, but it follows on
    mix = mixer.take(20);
    EXPECT_EQ(mix[0], 1080.0f); // its first 80 samples came too late
    EXPECT_EQ(mix[19], 1099.0f);

    mixer.take(SystemAudioMixer::queueLimit + 1); // a real pause
    const auto again = ramp(100, 1.0f);
    mixer.push(1, again.data(), again.size(), mixer.position() + 100);
    mix = mixer.take(std::size_t(prime) + 100);
    EXPECT_EQ(whereIs(mix, 1.0f), prime);
    mixer.push(9, again.data(), again.size(), mixer.position()); // unknown inputs add nothing
    mixer.remove(1);
    EXPECT_FALSE(mixer.contains(1));
    EXPECT_EQ(mixer.take(50), filled(50, 0.0f));
}

// Samples that belong before what the mix has given are dropped.
TEST(SystemAudioMixer, DropsWhatArrivesForThePast) {
    SystemAudioMixer mixer;
    mixer.add(1);
    mixer.take(2000);
    const auto old = ramp(1000, 1.0f);
    mixer.push(1, old.data(), old.size(), 2000); // the last sample was played just now
    const auto mix = mixer.take(std::size_t(prime));
    EXPECT_EQ(mix[0], float(1000 - prime + 1));
    EXPECT_EQ(mix[std::size_t(prime) - 1], 1000.0f);
}

TEST(SystemAudioMixer, DropsTheOldestWhenAnInputRunsFarAhead) {
    SystemAudioMixer mixer;
    mixer.add(1);
    const auto first = ramp(160, 0.0f);
    mixer.push(1, first.data(), first.size(), 160);
    mixer.take(std::size_t(prime)); // reaches its first sample
    const auto burst = ramp(SystemAudioMixer::queueLimit + 1000, 160.0f);
    mixer.push(1, burst.data(), burst.size(), 200);
    const auto mix = mixer.take(10);
    EXPECT_EQ(mix[0], 0.0f);
    // After the take the queue is cut back to its priming amount: the newest samples remain.
    const auto next = mixer.take(1);
    EXPECT_EQ(next[0], burst.back() - float(SystemAudioMixer::primeSamples) + 1.0f);
}
