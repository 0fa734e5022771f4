#include "audio/PlaybackEchoReducer.h"

#include "audio/EchoFft.h"
#include "audio/ParvaneEcho.h"

#include <algorithm>
#include <cmath>
#include <cstring>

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
// The reference reaches the canceller this far (5 ms) ahead of the echo's onset: the onset found
// is that of the correlation, which speech smears over a few milliseconds. A longer lead costs
// more than the taps it spends before the echo: measured over many rooms, a canceller seated
// 15 ms early leaves more of music's echo and learns a room more slowly after it is seated.
constexpr int seatLead = 80;
// The echo's onset is looked for up to this far (100 ms) before its strongest delay: the
// earliest delay whose score reaches this share of the strongest, with no more than `onsetGap`
// (20 ms) between such delays on the way back. A lower share walks back along the lags at which
// speech resembles itself (tens of milliseconds before a direct path), and a canceller seated
// that early spends its filter on the lags before the echo.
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
// Until the canceller is first seated, for up to 1.5 s after the loudspeakers start, the
// microphone is turned down by 30 dB: the echo the search has not placed yet would pass whole.
constexpr int64_t unseatedSpan = 24000;
constexpr float unseatedGain = 0.03f;
// A block whose microphone is 8 times (9 dB) louder against the echo the lock expects than the
// least seen lately has the near end talking in it (see `talkingLeast`): it is not turned down. The
// least rises by 2 % a block (it doubles in about 0.4 s), so a louder room is soon what is usual.
constexpr double talkingRatio = 8.0;
constexpr double usualRatioRise = 1.02;
// It must be so for 3 blocks in a row (about 60 ms): the echo's reverberation, which the lock
// does not hold, outlasts the reference for a block or two where the far end stops.
constexpr int talkingLeast = 3;
// The canceller is seated 0.8 s after the loudspeakers start, and learns twice from up to 1 s of
// what the microphone heard before.
constexpr int64_t learnedSpan = 16000;
constexpr int learnedPasses = 2;
constexpr int64_t seatAfter = 12800;
// Every second, the seat is checked against where the canceller's own filter holds the echo:
// the first 2 ms block of its taps with a tenth of the strongest block's energy.
constexpr int64_t checkInterval = 16000;
constexpr int blockTaps = 32;
constexpr float onsetLevel = 0.1f;
constexpr float learnedLeftover = 0.5f;
// The long search: the pre-emphasis, the score it needs and the share of it an onset needs.
constexpr float emphasis = 0.9f;
constexpr float longScore = 0.1f;
constexpr float longShare = 0.5f;
// Later checks wait 1.5 s after a seating and trust only a filter that takes out 10 dB.
constexpr int64_t settledSpan = 24000;
constexpr float settledLeftover = 0.1f;
// A seat found this far (50 ms) from where the filter holds the echo's onset is seated afresh.
constexpr int wrongBy = 800;
// A filter whose echo is strongest in its first 2 ms (before the 5 ms the seat leads by) may be
// missing the start of it: the seat moves 40 ms earlier.
constexpr int earlyOnset = 32;
constexpr int earlierBy = 640;
// A filter that cancelled (3 dB) since it was seated and now leaves, over the last blocks, a
// third of what the microphone hears and three times what it usually leaves while the
// loudspeakers play may have lost the echo; once it has for 75 ms, the room is looked for in what
// the microphone heard since (at most 150 ms of it), again every 0.1 s while it stays lost (every
// 0.5 s after three matches that found no move: the near end may be talking over the echo).
constexpr float lostLeftover = 0.3f;
constexpr float lostRise = 3.0f;
constexpr float recentRate = 0.3f;
constexpr float usualRate = 0.02f;
constexpr int quickMatches = 3;
constexpr int64_t slowMatchInterval = 8000;
constexpr int matchedLeast = 1200;
constexpr int matchedMost = 2400;
constexpr int64_t matchInterval = 1600;
// The drift followed: checked every half second (up to every 4 s while nothing moves), up to 8
// samples found at a check.
constexpr int64_t driftInterval = 8000;
constexpr std::size_t fractionSteps = 256;
constexpr double driftMost = 8;
constexpr double driftPhase = 0.5;
constexpr double driftRate = 0.7;
constexpr double driftDeadZone = 0.15;
// The line through where the checks placed the echo gives the rate once it spans a second and
// three checks, and lies within 0.4 of a sample of them (root mean square); a place two samples
// or more off it, once it spans two seconds, is left out, and after three such places in a row
// (or four that lie along no line) the taps are taken again. The taps are taken once they keep
// their shape (a normalized correlation of 0.9 with the last check's), and matched up to 4 ms
// from where they were.
constexpr int64_t driftSpan = 16000;
constexpr int64_t driftTrusted = 32000;
constexpr int64_t driftSettled = 96000;
constexpr double driftOutlier = 2;
constexpr int driftOutliersMost = 3;
constexpr double driftFitted = 0.4;
constexpr double driftLeast = 5e-6;
constexpr double tapsKept = 0.9;
constexpr double driftTapsMost = 64;
// A moved echo is the same room when what the canceller learned matches the microphone this well
// (a normalized correlation) at the move.
constexpr double roomMatch = 0.5;
constexpr double movedMatch = 0.5;
// A match of a lost echo elsewhere below this is taken only once the next match confirms it.
constexpr double sureMatch = 0.6;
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
    // meets window value k at index windowValues - 1 - k + j. Sixteen neighbouring candidates are
    // summed side by side, each in ascending order of k.
    constexpr int lanes = 16;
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
    // The sixteen sums side by side as one vector (each lane adds in the same order as alone).
    typedef float Lanes __attribute__((vector_size(lanes * sizeof(float))));
    for (int first = 0; first < candidates; first += lanes) {
        Lanes powers = {}, crosses = {};
        for (int k = 0; k < windowValues; ++k) {
            const float w = window_[std::size_t(k)];
            Lanes row;
            std::memcpy(&row, gathered_.data() + (windowValues - 1 - k + first), sizeof row);
            powers += row * row;
            crosses += w * row;
        }
        float power[lanes], cross[lanes];
        std::memcpy(power, &powers, sizeof power);
        std::memcpy(cross, &crosses, sizeof cross);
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
            return unseated(samples, at);
        return cancel(samples, at);
    }
    buildWindow(samples, at);
    // A window the microphone does not fill yet (the first blocks, or after a gap) would give a
    // gain that is only part of the echo's: the search waits for a whole one.
    if (energy_ <= quietMicrophone || !windowHeld_)
        return adaptiveDelay ? cancel(samples, at) : unseated(samples, at);

    const int64_t since = at - lastSearch;
    // Where the echo the canceller is to take begins.
    std::optional<int> delay;
    if (!lock) {
        // Right after the loudspeakers start, the search runs on every block, so the canceller
        // is seated within a few tens of milliseconds of the first echo.
        const int64_t interval = at - playingSince_ < startSpan ? startInterval : searchInterval;
        if (since < interval)
            return unseated(samples, at);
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
        } else if (adaptiveDelay && cancelled_ && recentLeftover_ < learnedLeftover) {
            // A canceller that cancels well holds the echo where it is: the delay's correlation
            // dips in a reverberant room, but there is nothing to search for.
            delay = lock->onset;
        } else if (const auto found = search(lock)) {
            delay = found->onset;
        }
    }
    if (!delay || !adaptive)
        return unseated(samples, at);

    if (!adaptiveDelay) {
        // The canceller is seated once it can learn from enough of the echo (turned down
        // meanwhile), so that it cancels well from the first block it gives out.
        if (at - playingSince_ < seatAfter)
            return unseated(samples, at);
        seatLong(*delay, at);
    } else if (std::abs(*delay - (*adaptiveDelay + seatLead)) >= seatTolerance && !cancelled_) {
        // A canceller that never cancelled has learned nothing to keep: the echo the search now
        // finds elsewhere is placed over the last half second, and the canceller seated there.
        seatLong(*delay, at);
    } else if (std::abs(*delay - (*adaptiveDelay + seatLead)) >= seatTolerance) {
        // The echo moved as a whole (a device re-buffered, a new stream): the room is the same,
        // so the seat moves by as much as the echo did and the canceller keeps what it learned.
        // How much the room moved is found by matching what the canceller learned against the
        // microphone near the move the search saw; where it does not match, the room is another.
        if (const auto moved = moveOfRoom(lock->delay - seatedDelay_, matchedMost, at))
            move(*adaptiveDelay + int(std::lround(*moved)), at);
        else
            seat(*delay - seatLead, at);
        seatedDelay_ = lock->delay;
    } else if (at - lastCheck_ >= checkInterval) {
        checkSeat(at);
    }
    return cancel(samples, at);
}

std::vector<float> PlaybackEchoReducer::unseated(const std::vector<float>& samples, int64_t at) {
    const bool early = adaptive && !adaptiveDelay && lastAudiblePlayback &&
                       at - *lastAudiblePlayback <= silenceSpan &&
                       at - playingSince_ < unseatedSpan;
    const float target = early && !nearEndTalks(samples, at) ? unseatedGain : 1.0f;
    if (target == 1.0f && unseatedGain_ == 1.0f)
        return samples;
    // From the gain of the block before to this block's, sample by sample.
    std::vector<float> out(samples.size());
    const float step = (target - unseatedGain_) / float(std::max<std::size_t>(1, samples.size()));
    for (std::size_t i = 0; i < samples.size(); ++i)
        out[i] = samples[i] * (unseatedGain_ + step * float(i + 1));
    unseatedGain_ = target;
    return out;
}

// Before the canceller is seated, the lock tells how loud the echo of each block is: its gain
// times the reference at its delay. The microphone louder than that by much more than it usually
// is (the reverberation the lock does not hold) has someone talking into it.
bool PlaybackEchoReducer::nearEndTalks(const std::vector<float>& samples, int64_t at) {
    if (!lock)
        return false;
    double heard = 0, played = 0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        heard += double(samples[i]) * samples[i];
        const float value = playback.read(at + int64_t(i) - lock->delay).value_or(0.0f);
        played += double(value) * value;
    }
    const double echo = double(lock->gain) * lock->gain * played;
    if (!(echo > audibleLevel * audibleLevel * double(samples.size())))
        return false;
    const double ratio = heard / echo;
    if (!usualRatio_ || ratio < *usualRatio_)
        usualRatio_ = ratio;
    else
        usualRatio_ = *usualRatio_ * usualRatioRise;
    talkingBlocks_ = ratio > talkingRatio * *usualRatio_ ? talkingBlocks_ + 1 : 0;
    return talkingBlocks_ >= talkingLeast;
}

// The canceller is seated once: it learns from what the microphone heard, and its own taps then
// tell where the echo begins. Where that is not where it belongs (the search can lock on the
// speech resembling itself a hundred milliseconds before the echo, or place a diffuse echo's
// onset a little late), the canceller is seated there instead, within the same block, and
// learns again.
void PlaybackEchoReducer::seat(int seat, int64_t at) {
    ++seatings;
    seatedDelay_ = lock->delay;
    checkedOnset_.reset();
    unseatedGain_ = 1.0f;
    usualRatio_.reset();
    talkingBlocks_ = 0;
    seatAt(seat, at);
    for (int tries = 0; tries < 2; ++tries) {
        const auto onset = filterOnset(learnedLeftover);
        if (!onset)
            break;
        if (*onset > seatLead + seatTolerance)
            seatAt(*adaptiveDelay + *onset - seatLead, at);
        else if (*onset < earlyOnset && *adaptiveDelay - earlierBy >= lowestDelay - seatLead)
            seatAt(*adaptiveDelay - earlierBy, at);
        else
            break;
    }
}

void PlaybackEchoReducer::seatAt(int seat, int64_t at) {
    adaptiveDelay = seat;
    driftOffset_ = 0;
    drift_ = 0;
    driftAt_ = at;
    lastDriftCheck_ = at;
    driftWait_ = driftInterval;
    driftFound_ = 0;
    driftTapsHeld_ = false;
    driftOutliers_ = 0;
    driftPreviousHeld_ = false;
    seatedAt_ = at;
    cancelled_ = false;
    lock->onset = seat + seatLead;
    resetCanceller();
    lastEcho_.reset();
    lastCheck_ = at;
    // What the microphone heard of the echo before the search placed it.
    std::vector<float> heard, played;
    for (int64_t from = at - learnedSpan; from < at; from += 160) {
        bool held = true;
        for (int64_t p = from; p < from + 160 && held; ++p)
            held = microphone.read(p) && playback.read(p - seat);
        if (!held) {
            heard.clear();
            played.clear();
            continue;
        }
        for (int64_t p = from; p < from + 160; ++p) {
            heard.push_back(*microphone.read(p));
            played.push_back(*playback.read(p - seat));
        }
    }
    for (int pass = 0; pass < learnedPasses && !heard.empty(); ++pass)
        parvane_echo_learn(adaptive->state(), heard.data(), played.data(), int64_t(heard.size()));
}

std::optional<int> PlaybackEchoReducer::filterOnset(float leftover) {
    // A filter that leaves more than `leftover` of what the microphone hears has not learned
    // enough to tell.
    if (!(parvane_echo_leftover(adaptive->state()) < leftover))
        return std::nullopt;
    std::vector<float> taps(parvane_echo_taps);
    parvane_echo_response(adaptive->state(), taps.data());
    std::vector<float> blocks(taps.size() / blockTaps, 0.0f);
    float total = 0;
    for (std::size_t n = 0; n < taps.size(); ++n) {
        blocks[n / blockTaps] += taps[n] * taps[n];
        total += taps[n] * taps[n];
    }
    const float strongest = *std::max_element(blocks.begin(), blocks.end());
    if (!(strongest > 0))
        return std::nullopt;
    std::size_t first = 0;
    float before = 0;
    while (blocks[first] < onsetLevel * strongest)
        before += blocks[first++];
    if (!(before < 0.1f * total))
        return std::nullopt;
    // At the very start, the echo may begin before the filter does: only when that block is
    // among the strongest.
    if (first == 0 && blocks[0] < 0.5f * strongest)
        return std::nullopt;
    return int(first) * blockTaps;
}

// The normalized correlation of the last 0.5 s of the microphone with the reference at every
// delay searched, both pre-emphasized (so the low frequencies where speech is loudest do not
// spread the correlation over tens of milliseconds), by one transform: over half a second, the
// speech resembling itself a hundred milliseconds apart no longer outscores the echo. The
// onset is the earliest delay before the strongest (at most 100 ms, with no more than 20 ms
// between) that scores half of it.
void PlaybackEchoReducer::seatLong(int onset, int64_t at) {
    if (const auto placed = longSearch(at)) {
        lock->delay = placed->delay;
        onset = placed->onset;
    }
    // Where the canceller already sits, it stays (the search's lock was the one astray).
    if (adaptiveDelay && std::abs(onset - (*adaptiveDelay + seatLead)) < seatTolerance) {
        lock->onset = *adaptiveDelay + seatLead;
        seatedDelay_ = lock->delay;
        return;
    }
    seat(onset - seatLead, at);
}

std::optional<PlaybackEchoReducer::Match> PlaybackEchoReducer::longSearch(int64_t at) {
    constexpr int fftSize = 16384;
    constexpr int heard = 8192;
    constexpr int lags = highestDelay - lowestDelay + 1;
    constexpr int span = heard + lags - 1;
    if (!fft_ || fftSize_ != fftSize) {
        fft_ = std::shared_ptr<parvane_fft>(parvane_fft_create(fftSize), parvane_fft_destroy);
        fftSize_ = fftSize;
        if (!fft_)
            return std::nullopt;
    }
    const int spectrum = fftSize / 2 + 1;
    std::vector<float> input(fftSize, 0.0f), mr(spectrum), mi(spectrum), rr(spectrum), ri(spectrum),
        reference(span);
    double heardEnergy = 0;
    float previous = 0;
    for (int i = 0; i < heard; ++i) {
        const auto value = microphone.read(at - heard + i);
        if (!value)
            return std::nullopt;
        input[std::size_t(i)] = *value - emphasis * previous;
        previous = *value;
        heardEnergy += double(input[std::size_t(i)]) * input[std::size_t(i)];
    }
    parvane_fft_forward(fft_.get(), input.data(), mr.data(), mi.data());
    // reference[k + j] meets microphone sample j at delay highestDelay - k.
    previous = 0;
    const int64_t first = at - heard - highestDelay;
    for (int i = 0; i < span; ++i) {
        const float value = playback.read(first + i).value_or(0.0f);
        reference[std::size_t(i)] = value - emphasis * previous;
        previous = value;
    }
    std::fill(input.begin(), input.end(), 0.0f);
    std::copy(reference.begin(), reference.end(), input.begin());
    parvane_fft_forward(fft_.get(), input.data(), rr.data(), ri.data());
    for (int k = 0; k < spectrum; ++k) {
        const float r =
            mr[std::size_t(k)] * rr[std::size_t(k)] + mi[std::size_t(k)] * ri[std::size_t(k)];
        const float i =
            mr[std::size_t(k)] * ri[std::size_t(k)] - mi[std::size_t(k)] * rr[std::size_t(k)];
        rr[std::size_t(k)] = r;
        ri[std::size_t(k)] = i;
    }
    std::vector<float> correlation(fftSize);
    parvane_fft_inverse(fft_.get(), rr.data(), ri.data(), correlation.data());
    std::vector<double> cumulative(std::size_t(span) + 1, 0.0);
    for (int j = 0; j < span; ++j)
        cumulative[std::size_t(j) + 1] =
            cumulative[std::size_t(j)] +
            double(reference[std::size_t(j)]) * reference[std::size_t(j)];
    // Scores by delay, from lowestDelay up.
    std::vector<float> scores(lags, 0.0f);
    int best = -1;
    for (int k = 0; k < lags; ++k) {
        const double energy = cumulative[std::size_t(k + heard)] - cumulative[std::size_t(k)];
        if (!(energy > 0) || !(heardEnergy > 0))
            continue;
        const double gain = correlation[std::size_t(k)] / energy;
        if (!(std::fabs(gain) >= 0.025 && std::fabs(gain) < 2.2))
            continue;
        const int d = highestDelay - k - lowestDelay;
        scores[std::size_t(d)] =
            float(std::fabs(correlation[std::size_t(k)]) / std::sqrt(heardEnergy * energy));
        if (best < 0 || scores[std::size_t(d)] > scores[std::size_t(best)])
            best = d;
    }
    if (best < 0 || scores[std::size_t(best)] < longScore)
        return std::nullopt;
    int onset = best, reached = best;
    for (int d = best - 1; d >= std::max(0, best - onsetSpan) && reached - d <= onsetGap; --d)
        if (scores[std::size_t(d)] >= longShare * scores[std::size_t(best)])
            onset = reached = d;
    return Match{best + lowestDelay, 0.0f, scores[std::size_t(best)], onset + lowestDelay};
}

std::optional<double> PlaybackEchoReducer::moveOfRoom(int guess, int heard, int64_t at,
                                                      double* score, bool earlier) {
    // The first 2048 taps (128 ms) hold most of any room; `heard` is at most 2400 samples.
    constexpr int around = 800; // the match is looked for within 50 ms of the guess
    constexpr int length = 2048;
    constexpr int settling = 320;
    // The echo estimate is the taps through span + length - 1 reference samples, of which the
    // last span values are wanted: a circular convolution of 6144 points holds them whole (no
    // more than 4000 + 2047 samples). Its correlation with the microphone at the lags 0 ... 2
    // around reaches no further than span values, so 4096 points hold that.
    constexpr int convolutionSize = 6144;
    constexpr int correlationSize = 4096;
    heard = std::clamp(heard, 0, matchedMost);
    if (!matchFft_) {
        matchFft_ =
            std::shared_ptr<parvane_fft>(parvane_fft_create(convolutionSize), parvane_fft_destroy);
        correlationFft_ =
            std::shared_ptr<parvane_fft>(parvane_fft_create(correlationSize), parvane_fft_destroy);
        if (!matchFft_ || !correlationFft_) {
            matchFft_.reset();
            return std::nullopt;
        }
        match_.taps.resize(parvane_echo_taps);
        match_.input.resize(convolutionSize);
        match_.output.resize(convolutionSize);
        match_.re.resize(std::size_t(convolutionSize / 2 + 1) * 2);
        match_.im.resize(match_.re.size());
        match_.cumulative.resize(std::size_t(matchedMost + 2 * around) + 1);
        match_.playedRe.resize(convolutionSize / 2 + 1);
        match_.playedIm.resize(convolutionSize / 2 + 1);
        match_.heardRe.resize(correlationSize / 2 + 1);
        match_.heardIm.resize(correlationSize / 2 + 1);
    }
    const int span = heard + 2 * around;
    std::vector<float>& input = match_.input;
    std::vector<float>& re = match_.re;
    std::vector<float>& im = match_.im;
    if (!earlier)
        parvane_echo_response(adaptive->state(), match_.taps.data());
    // The echo as the canceller would have it had the room moved by `guess` - `around`: the
    // taps through the reference from there on, over `span` samples.
    const int64_t from = at - heard - guess - around;
    const MatchBuffers::Read read{from, at, heard, *adaptiveDelay, driftOffset_, drift_, driftAt_};
    const bool again = match_.read == read;
    match_.read.reset();
    int spectrum = convolutionSize / 2 + 1;
    const float* pr = match_.playedRe.data();
    const float* pi = match_.playedIm.data();
    if (!again) {
        std::fill(input.begin(), input.end(), 0.0f);
        // (Without a drift followed, the reference is the playback as it lies: read in line.)
        const bool drifting = driftOffset_ != 0 || drift_ != 0;
        const int read = span + length - 1;
        if (!drifting || !seatedReferences(from - (length - 1), std::size_t(read), input.data()))
            for (int i = 0; i < read; ++i) {
                const int64_t position = from - (length - 1) + i;
                input[std::size_t(i)] = (drifting ? seatedReference(position)
                                                  : playback.read(position - *adaptiveDelay))
                                            .value_or(0.0f);
            }
        parvane_fft_forward(matchFft_.get(), input.data(), match_.playedRe.data(),
                            match_.playedIm.data());
    }
    if (!earlier) {
        std::fill(input.begin(), input.end(), 0.0f);
        std::copy(match_.taps.begin(), match_.taps.begin() + length, input.begin());
        parvane_fft_forward(matchFft_.get(), input.data(), re.data(), im.data());
    }
    const float* tr = earlier ? driftTapsRe_.data() : re.data();
    const float* ti = earlier ? driftTapsIm_.data() : im.data();
    float* xr = re.data() + spectrum;
    float* xi = im.data() + spectrum;
    for (int k = 0; k < spectrum; ++k) {
        xr[k] = tr[k] * pr[k] - ti[k] * pi[k];
        xi[k] = tr[k] * pi[k] + ti[k] * pr[k];
    }
    parvane_fft_inverse(matchFft_.get(), xr, xi, match_.output.data());
    // output[length - 1 + j] is the estimate at from + j; match it against the microphone.
    const float* estimate = match_.output.data() + (length - 1);
    // The canceller learned the room through the filter speexdsp puts on the microphone before
    // it cancels (its lowest frequencies out; measured, H(z) = 0.982 (1 - z^-1)^2 /
    // (1 - 1.963985 z^-1 + 0.964535 z^-2)); the microphone is matched through the same filter,
    // which turns the phase of low frequencies and would otherwise put the match a sample or two
    // off. It settles over the 20 ms before.
    if (!again) {
        std::fill(input.begin(), input.begin() + correlationSize, 0.0f);
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        match_.heardEnergy = 0;
        for (int i = -settling; i < heard; ++i) {
            const auto value = microphone.read(at - heard + i);
            if (!value)
                return std::nullopt;
            const double y = 0.982 * (*value - 2 * x1 + x2) + 1.963985 * y1 - 0.964535 * y2;
            x2 = x1;
            x1 = *value;
            y2 = y1;
            y1 = y;
            if (i < 0)
                continue;
            input[std::size_t(i)] = float(y);
            match_.heardEnergy += y * y;
        }
        parvane_fft_forward(correlationFft_.get(), input.data(), match_.heardRe.data(),
                            match_.heardIm.data());
    }
    match_.read = read;
    const double heardEnergy = match_.heardEnergy;
    const float* hr = match_.heardRe.data();
    const float* hi = match_.heardIm.data();
    spectrum = correlationSize / 2 + 1;
    std::fill(input.begin(), input.begin() + correlationSize, 0.0f);
    std::copy(estimate, estimate + span, input.begin());
    parvane_fft_forward(correlationFft_.get(), input.data(), xr, xi);
    for (int k = 0; k < spectrum; ++k) {
        // conj(mic) x estimate: the correlation at every lag
        const float r = hr[k] * xr[k] + hi[k] * xi[k];
        const float i = hr[k] * xi[k] - hi[k] * xr[k];
        xr[k] = r;
        xi[k] = i;
    }
    // The estimate stays in the input, whose copy it is, for its energies below.
    std::vector<float>& correlation = match_.output;
    parvane_fft_inverse(correlationFft_.get(), xr, xi, correlation.data());
    const float* estimated = input.data();
    std::vector<double>& cumulative = match_.cumulative;
    cumulative[0] = 0;
    for (int j = 0; j < span; ++j)
        cumulative[std::size_t(j) + 1] =
            cumulative[std::size_t(j)] + double(estimated[j]) * estimated[j];
    double best = 0;
    int bestLag = 0;
    for (int k = 0; k <= 2 * around; ++k) {
        const double energy = cumulative[std::size_t(k + heard)] - cumulative[std::size_t(k)];
        if (!(energy > 0))
            continue;
        const double score = correlation[std::size_t(k)] / std::sqrt(heardEnergy * energy);
        if (score > best) {
            best = score;
            bestLag = k;
        }
    }
    if (best < roomMatch)
        return std::nullopt;
    // A room that moved matches clearly better where it moved to than where it was (when that is
    // within reach): otherwise the near end talking over the echo may be all that changed. (Taps
    // of before are matched for how far the echo drifted since: wherever they match best.)
    // (The microphone at p meets the estimate at p + lag - guess - around, so the room where it
    // was lies at the lag guess + around.)
    const int unmoved = around + guess;
    if (!earlier && unmoved >= 0 && unmoved <= 2 * around && std::abs(unmoved - bestLag) > 2) {
        const double energy =
            cumulative[std::size_t(unmoved + heard)] - cumulative[std::size_t(unmoved)];
        const double there =
            energy > 0 ? correlation[std::size_t(unmoved)] / std::sqrt(heardEnergy * energy) : 0;
        if (there > movedMatch * best)
            return std::nullopt;
    }
    // Between samples: the peak of the parabola through the best lag and its neighbours.
    double fraction = 0;
    if (bestLag > 0 && bestLag < 2 * around) {
        const auto scoreAt = [&](int k) {
            const double energy = cumulative[std::size_t(k + heard)] - cumulative[std::size_t(k)];
            return energy > 0 ? correlation[std::size_t(k)] / std::sqrt(heardEnergy * energy) : 0.0;
        };
        const double before = scoreAt(bestLag - 1), after = scoreAt(bestLag + 1);
        const double curvature = before - 2 * best + after;
        if (curvature < 0)
            fraction = 0.5 * (before - after) / curvature;
    }
    if (score)
        *score = best;
    return guess + around - (bestLag + fraction);
}

// The reference the canceller is given for the microphone sample at `position`: the playback
// `adaptiveDelay` samples before it, and later by the drift followed, read between samples
// (a windowed sinc of 16 samples) once there is any.
namespace {
// The weights of the 16 samples around a position read between samples (a windowed sinc), for
// fractions in steps of 1/256, worked out once.
const std::vector<std::array<float, 16>>& sincWeights() {
    static const auto table = [] {
        std::vector<std::array<float, 16>> weights(fractionSteps + 1);
        for (std::size_t f = 0; f <= fractionSteps; ++f)
            for (int k = -7; k <= 8; ++k) {
                const double t = double(k) - double(f) / fractionSteps;
                const double sinc = std::fabs(t) < 1e-9 ? 1.0 : std::sin(M_PI * t) / (M_PI * t);
                weights[f][std::size_t(k + 7)] =
                    float(sinc * (0.5 + 0.5 * std::cos(M_PI * t / 8.5)));
            }
        return weights;
    }();
    return table;
}
} // namespace

// Where the reference for the microphone sample at `position` lies between samples: the first of
// the 16 samples it is read from, and the weights' row of its fraction.
std::pair<int64_t, std::size_t> PlaybackEchoReducer::seatedBetween(int64_t position) const {
    const int64_t whole = position - *adaptiveDelay;
    const double at = double(whole) - driftOffset_ - drift_ * double(position - driftAt_);
    // The whole part rounded down (as std::floor, without its call).
    auto first = int64_t(at);
    if (double(first) > at)
        --first;
    // The fraction rounded to the nearest step, halves up (as std::lround, without its call).
    const double scaled = (at - double(first)) * fractionSteps;
    const auto below = std::size_t(scaled);
    const std::size_t step = below + (scaled - double(below) >= 0.5 ? 1 : 0);
    return {first - 7, step};
}

std::optional<float> PlaybackEchoReducer::seatedReference(int64_t position) const {
    if (driftOffset_ == 0 && drift_ == 0)
        return playback.read(position - *adaptiveDelay);
    const auto [first, step] = seatedBetween(position);
    const std::array<float, 16>& weights = sincWeights()[step];
    const std::size_t mask = playback.values.size() - 1;
    float sum = 0;
    for (int k = 0; k < 16; ++k) {
        const int64_t at = first + k;
        const std::size_t slot = std::size_t(at) & mask;
        if (playback.indexes[slot] != at)
            return std::nullopt;
        sum += playback.values[slot] * weights[std::size_t(k)];
    }
    return sum;
}

bool PlaybackEchoReducer::seatedReferences(int64_t from, std::size_t count, float* out) const {
    if (count == 0)
        return true;
    // The positions read only grow with the microphone's (the drift is far below a sample a
    // sample), so the ring holds them all when it holds every sample from the first one's
    // first to the last one's last.
    const int64_t lowest = seatedBetween(from).first;
    const int64_t highest = seatedBetween(from + int64_t(count) - 1).first + 15;
    const std::size_t mask = playback.values.size() - 1;
    if (highest - lowest >= int64_t(mask))
        return false;
    for (int64_t at = lowest; at <= highest; ++at)
        if (playback.indexes[std::size_t(at) & mask] != at)
            return false;
    const std::vector<std::array<float, 16>>& weights = sincWeights();
    // Where the samples lie in one stretch of the ring (not across its end), they are read in
    // place.
    const std::size_t start = std::size_t(lowest) & mask;
    const bool stretch = start + std::size_t(highest - lowest) <= mask;
    const float* values = playback.values.data() + (stretch ? start : 0);
    for (std::size_t i = 0; i < count; ++i) {
        const auto [first, step] = seatedBetween(from + int64_t(i));
        const float* row = weights[step].data();
        float sum = 0;
        if (stretch) {
            const float* samples = values + (first - lowest);
            for (int k = 0; k < 16; ++k)
                sum += samples[k] * row[k];
        } else {
            for (int k = 0; k < 16; ++k)
                sum += playback.values[std::size_t(first + k) & mask] * row[k];
        }
        out[i] = sum;
    }
    return true;
}

// A playback clock that runs slow or fast against the microphone's moves the echo later or
// earlier by a sample every few seconds. The canceller's taps follow a little of it themselves,
// a sample behind, and a filter a sample off takes out little of the higher frequencies, so the
// reference it is given is read between samples where the echo lies. Every half second (every
// 4 s once nothing moves), what the canceller learned is matched against the microphone between
// samples, and the reference follows the echo at once by half of what was found. Its rate comes
// from a second match, with the taps of the first check: where they place the echo (the
// reference's offset plus what they found) does not move with the canceller's taps, so the
// slope of the least-squares line through those places is the clock's drift. Until there is such
// a line, the rate grows at each check by 0.7 of what the first match found per half second.
void PlaybackEchoReducer::followDrift(int64_t at) {
    lastDriftCheck_ = at;
    const auto found = moveOfRoom(0, matchedMost, at);
    if (!found || std::fabs(*found) > driftMost)
        return;
    // The taps are taken once they keep their shape from one check to the next (a canceller's
    // taps still taking shape place the echo nowhere in particular); taps that keep placing the
    // echo far off the line, or along no line, are taken again.
    const double likeBefore = driftPreviousHeld_ ? tapsAlike(match_.taps, driftPrevious_) : 0;
    driftPrevious_ = match_.taps;
    driftPreviousHeld_ = true;
    if ((!driftTapsHeld_ || driftOutliers_ >= driftOutliersMost) && likeBefore >= tapsKept) {
        // Their spectrum, as the match takes it (the first 2048 of them, zero-padded).
        std::vector<float>& input = match_.input;
        std::fill(input.begin(), input.end(), 0.0f);
        std::copy(match_.taps.begin(), match_.taps.begin() + 2048, input.begin());
        driftTapsRe_.resize(input.size() / 2 + 1);
        driftTapsIm_.resize(input.size() / 2 + 1);
        parvane_fft_forward(matchFft_.get(), input.data(), driftTapsRe_.data(),
                            driftTapsIm_.data());
        driftTapsHeld_ = true;
        driftFound_ = 0;
        driftOutliers_ = 0;
    }
    const double offset = driftOffset_ + drift_ * double(at - driftAt_);
    const bool near = std::fabs(*found) < driftDeadZone;
    // Once the checks wait longer and the line spans 6 s, one that finds the echo where the
    // canceller has it needs no second match.
    const bool waiting = driftWait_ > driftInterval && near && driftFound_ > 0 &&
                         at - driftPositions_[0] >= driftSettled;
    // Whether the second match places the echo where the line has it (where the first check
    // placed it, before there is a line).
    bool onLine = waiting;
    if (const auto fixed = driftTapsHeld_ && !waiting
                               ? moveOfRoom(0, matchedMost, at, nullptr, true)
                               : std::nullopt;
        fixed && std::fabs(*fixed) <= driftTapsMost) {
        const double delay = double(*adaptiveDelay) + offset + *fixed;
        const auto line = driftLine(at);
        // Once the line spans two seconds, a place far off it is a match gone wrong (the near end
        // talking over the echo), not the echo.
        const double off = line              ? delay - line->second
                           : driftFound_ > 0 ? delay - driftDelays_[0]
                                             : 0;
        onLine = (line || driftFound_ > 0) && std::fabs(off) < driftDeadZone;
        const bool outlier =
            line && at - driftPositions_[0] >= driftTrusted && std::fabs(off) >= driftOutlier;
        const bool scattered = !line && driftFound_ >= 4 && at - driftPositions_[0] >= driftSpan;
        driftOutliers_ = outlier || scattered ? driftOutliers_ + 1 : 0;
        if (!outlier)
            keepDriftPoint(delay, at);
    }
    const auto line = driftLine(at);
    // A check that finds the echo where the line (or the first check) and the canceller have it
    // can wait longer.
    driftWait_ = onLine && near ? std::min(driftWait_ * 2, 8 * driftInterval) : driftInterval;
    // A match within 0.15 of a sample is where it was, and a line slower than 5 ppm (a sample in
    // 12 s, which the canceller's adaptation follows) no drift, but the matches' noise: the
    // reference is then read as it was (at whole samples, when it never drifted, at no cost).
    if (!line && near)
        return;
    const double rate = !line ? drift_ + driftRate * *found / double(driftInterval)
                        : std::fabs(line->first) < driftLeast ? 0.0
                                                              : line->first;
    if (near && rate == drift_)
        return;
    driftOffset_ = offset + (near ? 0.0 : driftPhase * *found);
    driftAt_ = at;
    drift_ = rate;
    // Whole samples go into the seat, so the offset stays below one.
    const double whole = std::trunc(driftOffset_);
    if (whole != 0) {
        driftOffset_ -= whole;
        adaptiveDelay = *adaptiveDelay + int(whole);
        lock->delay += int(whole);
        lock->onset += int(whole);
        seatedDelay_ += int(whole);
    }
}

void PlaybackEchoReducer::keepDriftPoint(double delay, int64_t at) {
    if (driftFound_ == driftPoints) {
        std::move(driftDelays_.begin() + 1, driftDelays_.end(), driftDelays_.begin());
        std::move(driftPositions_.begin() + 1, driftPositions_.end(), driftPositions_.begin());
        --driftFound_;
    }
    driftDelays_[std::size_t(driftFound_)] = delay;
    driftPositions_[std::size_t(driftFound_)] = at;
    ++driftFound_;
}

// How alike two sets of taps are over the first 2048 (128 ms): the most normalized correlation
// of the two within two samples of each other.
double PlaybackEchoReducer::tapsAlike(const std::vector<float>& a, const std::vector<float>& b) {
    constexpr int length = 2048, most = 2;
    double aa = 0, bb = 0;
    for (int n = 0; n < length; ++n) {
        aa += double(a[std::size_t(n)]) * a[std::size_t(n)];
        bb += double(b[std::size_t(n)]) * b[std::size_t(n)];
    }
    if (!(aa > 0 && bb > 0))
        return 0;
    double best = 0;
    for (int lag = -most; lag <= most; ++lag) {
        double sum = 0;
        for (int n = std::max(0, lag); n < std::min(length, length + lag); ++n)
            sum += double(a[std::size_t(n)]) * b[std::size_t(n - lag)];
        best = std::max(best, sum / std::sqrt(aa * bb));
    }
    return best;
}

std::optional<std::pair<double, double>> PlaybackEchoReducer::driftLine(int64_t at) const {
    if (driftFound_ < 3 || at - driftPositions_[0] < driftSpan)
        return std::nullopt;
    double meanPosition = 0, meanDelay = 0;
    for (int i = 0; i < driftFound_; ++i) {
        meanPosition += double(driftPositions_[std::size_t(i)] - at);
        meanDelay += driftDelays_[std::size_t(i)];
    }
    meanPosition /= driftFound_;
    meanDelay /= driftFound_;
    double spread = 0, covariance = 0;
    for (int i = 0; i < driftFound_; ++i) {
        const double x = double(driftPositions_[std::size_t(i)] - at) - meanPosition;
        spread += x * x;
        covariance += x * (driftDelays_[std::size_t(i)] - meanDelay);
    }
    if (!(spread > 0))
        return std::nullopt;
    const double slope = covariance / spread;
    const double value = meanDelay - slope * meanPosition;
    double residue = 0;
    for (int i = 0; i < driftFound_; ++i) {
        const double off = driftDelays_[std::size_t(i)] - value -
                           slope * double(driftPositions_[std::size_t(i)] - at);
        residue += off * off;
    }
    if (residue > driftFitted * driftFitted * driftFound_)
        return std::nullopt;
    return std::pair{slope, value};
}

// The room is the same, only its delay moved: the reference offset moves with it, and the
// canceller keeps its taps. What the microphone heard since the echo was lost (`learnFrom`, at
// most 150 ms) is learned again at the new seat: the canceller learned from it at the old one,
// where its taps took the echo for gone and its history of the reference did not hold what the
// microphone heard.
void PlaybackEchoReducer::move(int seat, int64_t at, std::optional<int64_t> learnFrom) {
    ++moves;
    // Where the drift checks placed the echo moves with it; the taps they match stay the room's.
    for (int i = 0; i < driftFound_; ++i)
        driftDelays_[std::size_t(i)] += double(seat - *adaptiveDelay);
    adaptiveDelay = seat;
    lastCheck_ = at;
    lock->onset = seat + seatLead;
    if (!adaptive)
        return;
    parvane_echo_moved(adaptive->state());
    if (!learnFrom)
        return;
    const int span = int(std::min<int64_t>(at - *learnFrom, matchedMost)) / 160 * 160;
    // The room's match's buffers hold it (they are made before any match finds a move).
    if (span <= 0 || match_.input.size() < std::size_t(span))
        return;
    float* heard = match_.input.data();
    float* played = match_.output.data();
    for (int i = 0; i < span; ++i) {
        const int64_t position = at - span + i;
        const auto microphoneValue = microphone.read(position);
        const auto referenceValue = seatedReference(position);
        if (!microphoneValue || !referenceValue)
            return;
        heard[i] = *microphoneValue;
        played[i] = *referenceValue;
    }
    parvane_echo_learn(adaptive->state(), heard, played, span);
}

// Later on, the canceller's taps are looked at every second: an echo that shows to begin more
// than 50 ms later than it belongs in two checks in a row seats the canceller afresh where it
// does begin. (One strongest at the filter's very start is only moved when first seated: later,
// a filter that follows its room can hold its strongest taps there.)
void PlaybackEchoReducer::checkSeat(int64_t at) {
    lastCheck_ = at;
    if (at - seatedAt_ < settledSpan)
        return;
    const auto onset = filterOnset(settledLeftover);
    const bool wrong = onset && *onset > seatLead + wrongBy;
    if (!wrong) {
        checkedOnset_.reset();
        return;
    }
    if (!checkedOnset_ || std::abs(*checkedOnset_ - *onset) > 2 * blockTaps) {
        checkedOnset_ = onset;
        return;
    }
    checkedOnset_.reset();
    seat(*adaptiveDelay + *onset - seatLead, at);
}

std::vector<float> PlaybackEchoReducer::cancel(const std::vector<float>& samples, int64_t at) {
    const std::size_t count = samples.size();
    if (!adaptive)
        return samples;
    int present = 0;
    bool audible = false;
    // (Without a drift followed, the reference is the playback as it lies: read in line.)
    const bool drifting = driftOffset_ != 0 || drift_ != 0;
    if (drifting && lastReference_.size() >= count &&
        seatedReferences(at, count, lastReference_.data())) {
        present = int(count);
        for (std::size_t i = 0; i < count; ++i)
            audible = audible || std::fabs(lastReference_[i]) > audibleLevel;
    } else {
        for (std::size_t i = 0; i < count; ++i) {
            const int64_t position = at + int64_t(i);
            if (const auto value = drifting ? seatedReference(position)
                                            : playback.read(position - *adaptiveDelay)) {
                lastReference_[i] = *value;
                audible = audible || std::fabs(*value) > audibleLevel;
                ++present;
            }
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
    // A filter that suddenly takes nothing out while the loudspeakers play has lost the echo:
    // a device re-buffered and the echo jumped. What it learned is matched against the last
    // 125 ms of the microphone within 50 ms of where it is, and the seat follows the room.
    const float leftover = parvane_echo_leftover(adaptive->state());
    if (audible && !frozen && leftover < learnedLeftover)
        cancelled_ = true;
    if (audible && !frozen) {
        recentLeftover_ += recentRate * (leftover - recentLeftover_);
        if (recentLeftover_ < 2 * usualLeftover_ || usualLeftover_ == 0)
            usualLeftover_ += usualRate * (leftover - usualLeftover_);
    }
    if (audible && !frozen && cancelled_ && recentLeftover_ > lostLeftover &&
        recentLeftover_ > lostRise * usualLeftover_) {
        if (!lostSince_) {
            lostSince_ = at;
            failedMatches_ = 0;
        }
        const int64_t lost = at + int64_t(count) - *lostSince_;
        const int64_t wait = failedMatches_ < quickMatches ? matchInterval : slowMatchInterval;
        if (lost >= matchedLeast && at - lastMatch_ >= wait) {
            lastMatch_ = at;
            ++failedMatches_;
            const int heard = int(std::min<int64_t>(lost, matchedMost));
            double score = 0;
            const auto found = moveOfRoom(0, heard, at + int64_t(count), &score);
            const bool moved = found && std::abs(*found) >= blockTaps;
            // A match that is not sure of itself is taken when the next one finds the room
            // where it did: a near end talking over the echo can make the room seem to match
            // elsewhere once.
            const bool confirmed =
                moved && (score >= sureMatch ||
                          (unconfirmedMove_ && std::fabs(*unconfirmedMove_ - *found) <= 2));
            // A match that finds no room leaves the unconfirmed one waiting (nor does it count
            // as failed); one that finds the room elsewhere replaces it.
            if (found || confirmed)
                unconfirmedMove_.reset();
            if (moved && !confirmed) {
                unconfirmedMove_ = found;
                --failedMatches_;
            } else if (!found && unconfirmedMove_) {
                --failedMatches_;
            }
            if (confirmed) {
                // The echo itself moved: so does the delay believed, as far from the seat as
                // it was.
                const int fromSeat = seatedDelay_ - *adaptiveDelay;
                move(*adaptiveDelay + int(std::lround(*found)), at + int64_t(count), lostSince_);
                lock->delay = *adaptiveDelay + fromSeat;
                seatedDelay_ = lock->delay;
                challenger.reset();
                challengerSearches = 0;
                lostSince_.reset();
            }
        }
    } else {
        lostSince_.reset();
        unconfirmedMove_.reset();
    }
    if (audible && !frozen && cancelled_ && leftover < learnedLeftover &&
        at - lastDriftCheck_ >= driftWait_)
        followDrift(at + int64_t(count));
    return output;
}

} // namespace parvane
