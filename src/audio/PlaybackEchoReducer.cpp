#include "audio/PlaybackEchoReducer.h"

#include "audio/ParvaneEcho.h"
#include "audio/PlaybackEchoTuning.h"

#include <algorithm>
#include <cmath>

namespace parvane {

using namespace echo_tuning;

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
    // Read from the ring in place (as SampleRing::read reads it), every value of the window.
    const std::size_t mask = microphone.values.size() - 1;
    const float* values = microphone.values.data();
    const int64_t* indexes = microphone.indexes.data();
    for (int k = 0; k < windowValues; ++k) {
        const int64_t position = windowStart_ + int64_t(stride) * k;
        const std::size_t slot = std::size_t(position) & mask;
        const bool held = indexes[slot] == position;
        windowHeld_ = windowHeld_ && held;
        const float value = held ? values[slot] : 0.0f;
        window_[std::size_t(k)] = value;
        energy_ += value * value;
    }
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
        if (at - playingSince_ < seatAfter || at - lastLongSearch_ < seatRetry)
            return unseated(samples, at);
        if (!seatLong(*delay, at, at - playingSince_ < seatBy)) {
            lastLongSearch_ = at;
            return unseated(samples, at);
        }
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
    if (ratio < leastUsualRatio) {
        talkingBlocks_ = 0;
        return false;
    }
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
    // among the strongest and the next holds 0.4 of the strongest's energy too. A young filter
    // can hold one strong block at its very start wherever it is seated, the next then weak:
    // seated 20 ms before a diffuse echo, or within 10 ms before it, the next block held 0.17 to
    // 0.32 of the strongest; seated up to 10 ms after the echo's onset, 0.45 to 1.
    if (first == 0 && (blocks[0] < 0.5f * strongest || blocks[1] < 0.4f * strongest))
        return std::nullopt;
    return int(first) * blockTaps;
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
            matchedInPlace_ = false;
            matchedEarly_ = false;
        }
        const int64_t lost = at + int64_t(count) - *lostSince_;
        const int64_t wait = failedMatches_ < quickMatches ? matchInterval : slowMatchInterval;
        if (!matchedEarly_ && lost >= earlyMatched && lost < matchedLeast &&
            leftover >= earlyLeftover) {
            matchedEarly_ = true;
            double score = 0;
            const int heard = int(lost);
            const auto found = moveOfRoom(0, heard, at + int64_t(count), &score);
            if (found && std::abs(*found) >= blockTaps && score >= earlySureMatch)
                heldDownUntil_ = at + int64_t(count) + heldDownMost;
        }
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
                moved && (score >= (matchedInPlace_ ? placedSureMatch : sureMatch) ||
                          (unconfirmedMove_ && std::fabs(*unconfirmedMove_ - *found) <= 2));
            // A match that finds no room leaves the unconfirmed one waiting (nor does it count
            // as failed); one that finds the room elsewhere replaces it.
            if (found || confirmed)
                unconfirmedMove_.reset();
            if (moved && !confirmed) {
                unconfirmedMove_ = found;
                --failedMatches_;
            } else if ((!found && unconfirmedMove_) || (found && !moved)) {
                --failedMatches_;
            }
            if (found && !moved)
                matchedInPlace_ = true;
            if (confirmed) {
                // The echo itself moved: so does the delay believed, as far from the seat as
                // it was.
                const int fromSeat = seatedDelay_ - *adaptiveDelay;
                move(*adaptiveDelay + int(std::lround(*found)), at + int64_t(count), lostSince_);
                if (heldDownUntil_)
                    heldDownUntil_ = at + int64_t(count) + heldDownAfter;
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
    // From an early sure match of the lost echo elsewhere until the seat has moved there (and the
    // canceller's output, a frame and more late, holds only frames after the move), the output
    // goes down, from the gain of the block before to this block's, sample by sample.
    if (heldDownUntil_ && at >= *heldDownUntil_)
        heldDownUntil_.reset();
    const float target = heldDownUntil_ ? heldDownGain : 1.0f;
    if (target != 1.0f || heldDownGain_ != 1.0f) {
        const float step = (target - heldDownGain_) / float(count);
        for (std::size_t i = 0; i < count; ++i)
            output[i] *= heldDownGain_ + step * float(i + 1);
        heldDownGain_ = target;
    }
    return output;
}

} // namespace parvane
