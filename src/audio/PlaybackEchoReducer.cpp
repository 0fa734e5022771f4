#include "audio/PlaybackEchoReducer.h"

#include "audio/ParvaneEcho.h"

#include <algorithm>
#include <cmath>

namespace parvane {

namespace {
constexpr float audibleLevel = 0.012f;
constexpr int64_t silenceSpan = 7999; // about half a second
constexpr float quietMicrophone = 0.003f;
constexpr int64_t searchInterval = 1600; // 0.1 s without a lock
// For the first 1.5 s after the loudspeakers start (with no lock), every 20 ms.
constexpr int64_t startInterval = 320;
constexpr int64_t startSpan = 24000;
// The canceller's filter length and one frame: a reference this long past has left the filter.
constexpr int64_t freezeSpan = 4096 + 160;
constexpr int64_t verifyInterval = 3200; // 0.2 s with one
constexpr float keepScore = 0.55f;
constexpr float lockScore = 0.62f;
constexpr float candidateScore = 0.25f;
constexpr int lowestDelay = -256;
constexpr int highestDelay = 6400;
constexpr int refinement = 7;
// The reference reaches the canceller this far (15 ms) ahead of the echo's onset: the onset
// found is that of the correlation, which speech smears over a few milliseconds, and what the
// filter holds before the echo costs it little of its 4096 taps.
constexpr int seatLead = 240;
// The echo's onset is looked for up to this far (100 ms) before its strongest delay: the
// earliest delay whose score reaches this share of the strongest, with no more than `onsetGap`
// (20 ms) between such delays on the way back. A lower share walks back along the lags at which
// speech resembles itself (tens of milliseconds before a direct path), and a canceller seated
// that early learns more slowly: speexdsp adapts its first taps fastest.
constexpr int onsetSpan = 1600;
constexpr float onsetShare = 0.8f;
constexpr int onsetGap = 320;
constexpr int seatTolerance = 321;
// A search result that would move the canceller's seat replaces a held lock only when it
// scores clearly above the held delay in the same window, in two searches in a row at the same
// delay (give or take the refinement). In a reverberant room the held delay's score dips now
// and then, and a strong reflection or a repetition in the speech wins one search; re-seating
// there would throw away everything the canceller has learned.
constexpr float switchMargin = 0.1f;
constexpr int switchSearches = 2;
} // namespace

void PlaybackEchoReducer::SampleRing::write(const float* samples, std::size_t count, int64_t at) {
    const std::size_t mask = values.size() - 1;
    for (std::size_t i = 0; i < count; ++i) {
        const int64_t position = at + int64_t(i);
        const std::size_t slot = std::size_t(position) & mask;
        values[slot] = samples[i];
        indexes[slot] = position;
    }
}

PlaybackEchoReducer::PlaybackEchoReducer() : PlaybackEchoReducer(NativeEchoProcessor::make()) {}

PlaybackEchoReducer::PlaybackEchoReducer(std::unique_ptr<NativeEchoProcessor> canceller)
    : adaptive(std::move(canceller)) {}

void PlaybackEchoReducer::reference(const std::vector<float>& samples, int64_t at) {
    playback.write(samples.data(), samples.size(), at);
    for (float sample : samples) {
        if (std::fabs(sample) > audibleLevel) {
            if (!lastAudiblePlayback || at - *lastAudiblePlayback > silenceSpan)
                playingSince_ = at;
            lastAudiblePlayback = at + int64_t(samples.size());
            return;
        }
    }
}

void PlaybackEchoReducer::buildWindow(const std::vector<float>& samples, int64_t at) {
    windowStart_ = at + int64_t(samples.size()) - window;
    energy_ = 0;
    windowHeld_ = true;
    for (int k = 0; k < windowValues; ++k) {
        const auto held = microphone.read(windowStart_ + int64_t(stride) * k);
        windowHeld_ = windowHeld_ && held.has_value();
        const float value = held.value_or(0.0f);
        window_[k] = value;
        energy_ += value * value;
    }
}

std::optional<PlaybackEchoReducer::Match> PlaybackEchoReducer::correlate(int delay) const {
    int covered = 0;
    float power = 0;
    float cross = 0;
    for (int k = 0; k < windowValues; ++k) {
        const auto value = playback.read(windowStart_ + int64_t(stride) * k - delay);
        if (!value)
            continue;
        ++covered;
        power += *value * *value;
        cross += window_[k] * *value;
    }
    return match(delay, covered, power, cross);
}

std::optional<PlaybackEchoReducer::Match>
PlaybackEchoReducer::match(int delay, int covered, float power, float cross) const {
    if (4 * covered < 3 * windowValues || !(power > audibleLevel))
        return std::nullopt;
    const float gain = cross / power;
    if (!(std::fabs(gain) >= 0.025f && std::fabs(gain) < 2.2f))
        return std::nullopt;
    return Match{delay, gain, std::fabs(cross) / std::sqrt(energy_ * power), delay};
}

std::optional<PlaybackEchoReducer::Match>
PlaybackEchoReducer::search(std::optional<Match> fallback) {
    // The coarse candidates step by the stride, as the window does, so together they compare
    // the window with one sequence of reference values taken every stride samples. They are
    // read from the ring once, newest first, missing values as 0 (adding 0 leaves a float sum
    // unchanged, so the sums equal correlate()'s): candidate j (delay lowestDelay + stride × j)
    // meets window value k at index windowValues - 1 - k + j. Eight neighbouring candidates are
    // summed side by side, each in ascending order of k.
    constexpr int lanes = 8;
    const int candidates = (highestDelay - lowestDelay) / stride + 1;
    const int span = windowValues + candidates - 1;
    gathered_.assign(std::size_t(span + lanes), 0.0f);
    held_.assign(std::size_t(span) + 1, 0);
    const int64_t newest = windowStart_ + int64_t(stride) * (windowValues - 1) - lowestDelay;
    for (int m = 0; m < span; ++m) {
        const auto value = playback.read(newest - int64_t(stride) * m);
        gathered_[std::size_t(m)] = value.value_or(0.0f);
        held_[std::size_t(m) + 1] = held_[std::size_t(m)] + (value ? 1 : 0);
    }
    std::optional<Match> best;
    coarseScores_.assign(std::size_t(candidates), -1.0f);
    for (int first = 0; first < candidates; first += lanes) {
        float power[lanes] = {};
        float cross[lanes] = {};
        for (int k = 0; k < windowValues; ++k) {
            const float w = window_[std::size_t(k)];
            const float* row = gathered_.data() + (windowValues - 1 - k + first);
            for (int lane = 0; lane < lanes; ++lane) {
                power[lane] += row[lane] * row[lane];
                cross[lane] += w * row[lane];
            }
        }
        const int count = std::min(lanes, candidates - first);
        for (int lane = 0; lane < count; ++lane) {
            const int j = first + lane;
            const int covered = held_[std::size_t(j + windowValues)] - held_[std::size_t(j)];
            const auto found = match(lowestDelay + stride * j, covered, power[lane], cross[lane]);
            if (!found)
                continue;
            coarseScores_[std::size_t(j)] = found->score;
            if (best ? found->score > best->score : found->score > 0)
                best = found;
        }
    }
    if (!best || best->score < candidateScore)
        return fallback;
    const int coarse = best->delay;
    for (int delay = coarse - refinement; delay <= coarse + refinement; ++delay) {
        const auto match = correlate(delay);
        if (match && match->score > best->score)
            best = match;
    }
    if (best->score < lockScore)
        return fallback;
    best->onset = onsetBefore(*best, std::max(0, (best->delay - onsetSpan - lowestDelay) / stride));
    if (fallback && !movesSeat(*best, *fallback)) {
        // The same echo: the seat stays where it is.
        best->onset = fallback->onset;
    } else if (fallback) {
        const auto held = correlate(fallback->delay);
        const float heldScore = held ? held->score : 0.0f;
        if (best->score < heldScore + switchMargin) {
            challenger.reset();
            challengerSearches = 0;
            return fallback;
        }
        if (challenger && std::abs(challenger->delay - best->delay) <= refinement)
            ++challengerSearches;
        else
            challengerSearches = 1;
        challenger = best;
        if (challengerSearches < switchSearches)
            return fallback;
    }
    challenger.reset();
    challengerSearches = 0;
    lock = best;
    return best;
}

// The echo's onset before `best`: walking back from it over the coarse candidates, the
// earliest whose score reaches the share of the best's, as long as no more than `onsetGap`
// lies between it and the next such one (a lag further back that scores as high is the speech
// matching itself, not the room), then the first delay of the refinement before it that
// reaches the share; the best's own delay when none before it does.
int PlaybackEchoReducer::onsetBefore(const Match& best, int coarseFirst) const {
    const float threshold = onsetShare * best.score;
    const int bestIndex =
        std::min(int(coarseScores_.size()), (best.delay - lowestDelay) / stride + 1);
    int earliest = -1;
    int reached = best.delay;
    for (int j = bestIndex - 1; j >= coarseFirst; --j) {
        const int coarse = lowestDelay + stride * j;
        if (coarse >= best.delay)
            continue;
        if (reached - coarse > onsetGap)
            break;
        if (coarseScores_[std::size_t(j)] >= threshold) {
            earliest = coarse;
            reached = coarse;
        }
    }
    if (earliest < 0)
        return best.delay;
    for (int delay = earliest - refinement; delay < earliest; ++delay) {
        const auto found = correlate(delay);
        if (found && found->score >= threshold)
            return delay;
    }
    return earliest;
}

// In a room with a direct path the strongest delay is steady while the onset found before it
// wanders with what the speech resembles in itself; in a diffuse room the onset is steady while
// the strongest delay lies anywhere in the first tens of milliseconds. The echo has moved only
// when both have.
bool PlaybackEchoReducer::movesSeat(const Match& found, const Match& held) const {
    const int delay = adaptiveDelay ? seatedDelay_ : held.delay;
    const int onset = adaptiveDelay ? *adaptiveDelay + seatLead : held.onset;
    return std::abs(found.delay - delay) >= seatTolerance &&
           std::abs(found.onset - onset) >= seatTolerance;
}

void PlaybackEchoReducer::resetCanceller() {
    if (adaptive)
        parvane_echo_reset(adaptive->state());
}

std::vector<float> PlaybackEchoReducer::microphoneBlock(const std::vector<float>& samples,
                                                        int64_t at) {
    const std::size_t count = samples.size();
    lastReference_.assign(count, 0.0f);
    microphone.write(samples.data(), count, at);

    // While the loudspeakers are quiet there is no echo to search for; the lock and the
    // canceller's seat are kept (a lecture pauses every few seconds, and its echo comes back at
    // the same delay), and a seated canceller goes on with the tail of the echo, then freezes.
    const bool quietPlayback = !lastAudiblePlayback || at - *lastAudiblePlayback > silenceSpan;
    if (quietPlayback) {
        if (!adaptiveDelay)
            return samples;
        return cancel(samples, at);
    }
    buildWindow(samples, at);
    // A window the microphone does not fill yet (the first blocks, or after a gap) would give a
    // gain that is only part of the echo's: the search waits for a whole one.
    if (energy_ <= quietMicrophone || !windowHeld_)
        return adaptiveDelay ? cancel(samples, at) : samples;

    const int64_t since = at - lastSearch;
    // Where the echo the canceller is to take begins.
    std::optional<int> delay;
    if (!lock) {
        // Right after the loudspeakers start, the search runs on every block, so the canceller
        // is seated within a few tens of milliseconds of the first echo.
        const int64_t interval = at - playingSince_ < startSpan ? startInterval : searchInterval;
        if (since < interval)
            return samples;
        lastSearch = at;
        if (const auto found = search(std::nullopt))
            delay = found->onset;
    } else if (since < verifyInterval) {
        delay = lock->onset;
    } else {
        lastSearch = at;
        const auto check = correlate(lock->delay);
        if (check && check->score >= keepScore) {
            challenger.reset();
            challengerSearches = 0;
            if (check->score >= lockScore) {
                lock->gain = check->gain;
                lock->score = check->score;
            }
            delay = lock->onset;
        } else if (const auto found = search(lock)) {
            delay = found->onset;
        }
    }
    if (!delay || !adaptive)
        return samples;

    if (!adaptiveDelay || std::abs(*delay - (*adaptiveDelay + seatLead)) >= seatTolerance) {
        adaptiveDelay = *delay - seatLead;
        seatedDelay_ = lock->delay;
        ++seatings;
        resetCanceller();
        lastEcho_.reset();
    }
    return cancel(samples, at);
}

std::vector<float> PlaybackEchoReducer::cancel(const std::vector<float>& samples, int64_t at) {
    const std::size_t count = samples.size();
    if (!adaptive)
        return samples;
    int present = 0;
    bool audible = false;
    for (std::size_t i = 0; i < count; ++i) {
        if (const auto value = playback.read(at + int64_t(i) - *adaptiveDelay)) {
            lastReference_[i] = *value;
            audible = audible || std::fabs(*value) > audibleLevel;
            ++present;
        }
    }
    if (4 * present < 3 * int(count)) {
        lastReference_.assign(count, 0.0f);
        return samples;
    }
    // The canceller learns only while its filter holds some audible reference: once the last
    // of it has passed through its whole length, whatever the microphone hears is not this
    // echo, and adapting on it (a near end talking in the pause) would teach the filter to
    // cancel the near end.
    if (audible)
        lastEcho_ = at + int64_t(count);
    const bool frozen = !lastEcho_ || at - *lastEcho_ > freezeSpan;
    parvane_echo_freeze(adaptive->state(), frozen ? 1 : 0);
    std::vector<float> output(count, 0.0f);
    parvane_echo_process(adaptive->state(), samples.data(), lastReference_.data(), output.data(),
                         int64_t(count));
    return output;
}

} // namespace parvane
