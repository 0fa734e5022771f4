#include "audio/SystemAudioMixer.h"

#include <gtest/gtest.h>
#include <vector>

using namespace parvane;

namespace {
std::vector<float> filled(std::size_t count, float value) {
    return std::vector<float>(count, value);
}
} // namespace

TEST(SystemAudioMixer, GivesSilenceWhileNothingPlays) {
    SystemAudioMixer mixer;
    EXPECT_EQ(mixer.take(160), filled(160, 0.0f));
    mixer.add(1);
    EXPECT_EQ(mixer.take(160), filled(160, 0.0f));
}

// Inputs are summed sample for sample once each has queued its priming amount.
TEST(SystemAudioMixer, SumsPrimedInputs) {
    SystemAudioMixer mixer;
    mixer.add(1);
    mixer.add(2);
    const auto a = filled(SystemAudioMixer::primeSamples, 0.25f);
    const auto b = filled(SystemAudioMixer::primeSamples - 1, 0.5f);
    mixer.push(1, a.data(), a.size());
    mixer.push(2, b.data(), b.size());
    EXPECT_EQ(mixer.take(160), filled(160, 0.25f)); // input 2 is not primed yet
    const float one = 0.5f;
    mixer.push(2, &one, 1);
    EXPECT_EQ(mixer.take(160), filled(160, 0.75f));
}

// An input that runs dry is padded with silence and keeps its place on the timeline: what
// arrives late for the padded part is dropped. After a real pause it primes afresh.
TEST(SystemAudioMixer, RunningDryPadsWithSilenceAndKeepsTheTimeline) {
    SystemAudioMixer mixer;
    mixer.add(1);
    std::vector<float> ramp(SystemAudioMixer::primeSamples);
    for (std::size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = float(i + 1);
    mixer.push(1, ramp.data(), ramp.size());
    auto mix = mixer.take(400);
    mix = mixer.take(160); // 80 left, 80 padded
    EXPECT_EQ(mix[79], float(SystemAudioMixer::primeSamples));
    EXPECT_EQ(mix[80], 0.0f);
    std::vector<float> next(100);
    for (std::size_t i = 0; i < next.size(); ++i)
        next[i] = float(1000 + i);
    mixer.push(1, next.data(), next.size()); // its first 80 samples came too late
    mix = mixer.take(20);
    EXPECT_EQ(mix[0], 1080.0f);
    EXPECT_EQ(mix[19], 1099.0f);

    mixer.take(SystemAudioMixer::queueLimit + 1); // a real pause
    const auto small = filled(100, 0.5f);
    mixer.push(1, small.data(), small.size());
    EXPECT_EQ(mixer.take(50), filled(50, 0.0f)); // priming again
    mixer.push(9, small.data(), small.size());   // unknown inputs add nothing
    mixer.remove(1);
    EXPECT_FALSE(mixer.contains(1));
    EXPECT_EQ(mixer.take(50), filled(50, 0.0f));
}

TEST(SystemAudioMixer, DropsTheOldestWhenAnInputRunsFarAhead) {
    SystemAudioMixer mixer;
    mixer.add(1);
    std::vector<float> ramp(SystemAudioMixer::queueLimit + 1000);
    for (std::size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = float(i);
    mixer.push(1, ramp.data(), ramp.size());
    const auto first = mixer.take(10);
    EXPECT_EQ(first[0], 0.0f);
    // After the take the queue is cut back to its priming amount: the newest samples remain.
    const auto next = mixer.take(1);
    EXPECT_EQ(next[0], float(ramp.size() - SystemAudioMixer::primeSamples));
}
