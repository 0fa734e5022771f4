#include "audio/EchoFft.h"
#include "audio/ParvaneEcho.h"
#include "audio/PlaybackEchoReducer.h"
#include "audio/PlaybackEchoTuning.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace parvane {

using namespace echo_tuning;

namespace {
constexpr int blockLanes = 16;
constexpr int windowLength = 320;

// The sums of squares and of products with the window of sixteen neighbouring candidates of the
// full search, side by side in vectors of `width` lanes (each lane adds in the same order as
// alone): candidate lane meets window value k at last[lane - k].
template <int width>
[[gnu::always_inline]] inline void blockSums(const float* window, const float* last, float* power,
                                             float* cross) {
    typedef float Lanes __attribute__((vector_size(width * sizeof(float))));
    constexpr int vectors = blockLanes / width;
    Lanes powers[vectors] = {}, crosses[vectors] = {};
    for (int k = 0; k < windowLength; ++k) {
        const float w = window[k];
#pragma GCC unroll 4
        for (int v = 0; v < vectors; ++v) {
            Lanes row;
            std::memcpy(&row, last - k + v * width, sizeof row);
            powers[v] += row * row;
            crosses[v] += w * row;
        }
    }
#pragma GCC unroll 4
    for (int v = 0; v < vectors; ++v) {
        std::memcpy(power + v * width, &powers[v], sizeof(Lanes));
        std::memcpy(cross + v * width, &crosses[v], sizeof(Lanes));
    }
}

// In eight-lane registers where the processor has them (AVX2, without fused multiply-adds, so
// every product and sum is rounded as in four lanes): half the steps, to the same sums.
[[gnu::target("avx2")]] void blockSumsWide(const float* window, const float* last, float* power,
                                           float* cross) {
    blockSums<8>(window, last, power, cross);
}

void blockSumsNarrow(const float* window, const float* last, float* power, float* cross) {
    blockSums<4>(window, last, power, cross);
}

bool wideLanes() {
    static const bool wide = __builtin_cpu_supports("avx2");
    return wide;
}
} // namespace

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
    constexpr int lanes = blockLanes;
    static_assert(windowLength == windowValues);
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
    const auto sums = wideLanes() ? blockSumsWide : blockSumsNarrow;
    for (int first = 0; first < candidates; first += lanes) {
        float power[lanes], cross[lanes];
        sums(window_.data(), gathered_.data() + (windowValues - 1 + first), power, cross);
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

// The normalized correlation of the last 0.5 s of the microphone with the reference at every
// delay searched, both pre-emphasized (so the low frequencies where speech is loudest do not
// spread the correlation over tens of milliseconds), by one transform: over half a second, the
// speech resembling itself a hundred milliseconds apart no longer outscores the echo. The
// onset is the earliest delay before the strongest (at most 100 ms, with no more than 20 ms
// between) that scores half of it.
bool PlaybackEchoReducer::seatLong(int onset, int64_t at, bool wait) {
    if (const auto placed = longSearch(at)) {
        lock->delay = placed->delay;
        onset = placed->onset;
    } else if (wait && microphone.read(at - longHeard)) {
        return false;
    }
    // Where the canceller already sits, it stays (the search's lock was the one astray).
    if (adaptiveDelay && std::abs(onset - (*adaptiveDelay + seatLead)) < seatTolerance) {
        lock->onset = *adaptiveDelay + seatLead;
        seatedDelay_ = lock->delay;
        return true;
    }
    seat(onset - seatLead, at);
    return true;
}

std::optional<PlaybackEchoReducer::Match> PlaybackEchoReducer::longSearch(int64_t at) {
    constexpr int fftSize = 16384;
    constexpr int heard = longHeard;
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

// The normalized correlation of the microphone the room's match last read (`match_.heard`) with
// the echo estimate from `lag` on, both differenced (x[n] - x[n - 1]).
double PlaybackEchoReducer::differenced(const float* estimate, int lag, int heard) const {
    const float* microphoneValues = match_.heard.data();
    double cross = 0, microphoneEnergy = 0, estimateEnergy = 0;
    for (int j = 1; j < heard; ++j) {
        const double m = double(microphoneValues[j]) - microphoneValues[j - 1];
        const double e = double(estimate[lag + j]) - estimate[lag + j - 1];
        cross += m * e;
        microphoneEnergy += m * m;
        estimateEnergy += e * e;
    }
    return microphoneEnergy > 0 && estimateEnergy > 0
               ? cross / std::sqrt(microphoneEnergy * estimateEnergy)
               : 0;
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
        match_.heard.resize(matchedMost);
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
        std::copy(input.begin(), input.begin() + heard, match_.heard.begin());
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
        if (there > resembledMatch * best)
            return std::nullopt;
        if (there > movedMatch * best) {
            // How much the echo estimate where the room was resembles the one where it went.
            const double moved =
                cumulative[std::size_t(bestLag + heard)] - cumulative[std::size_t(bestLag)];
            double cross = 0;
            for (int j = 0; j < heard; ++j)
                cross += double(estimated[j + bestLag]) * estimated[j + unmoved];
            const double resemblance =
                energy > 0 && moved > 0 ? cross / std::sqrt(energy * moved) : 0;
            if (there > (resemblance + unexplainedMatch) * best)
                return std::nullopt;
        }
        // The lost echo's match (where the seat holds the room) must also find it elsewhere once
        // both sides are differenced, which takes down the low frequencies. A near end that starts
        // talking over the echo can resemble it there: in a room of thirty-six, one vowel of the
        // near end, 7 dB over the echo, matched the echo 15 ms later at 0.65 over 85 ms, and the
        // match found the room moved there at 0.70. Differenced, it matched there at 0.21 and
        // where the room was at 0.46; the 74 matches of real moves there matched where the room
        // was at most 0.51 as well as where it went (the 69 taken, at most 0.35).
        if (guess == 0 && std::abs(unmoved - bestLag) >= blockTaps &&
            differenced(estimated, unmoved, heard) >=
                unmovedDifferenced * differenced(estimated, bestLag, heard))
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

} // namespace parvane
