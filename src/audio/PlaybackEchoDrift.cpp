#include "audio/EchoFft.h"
#include "audio/PlaybackEchoReducer.h"
#include "audio/PlaybackEchoTuning.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <immintrin.h>

namespace parvane {

using namespace echo_tuning;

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

namespace {
// Where the reference for the microphone sample at `position` lies between samples, with the
// canceller seated at `seat` and the drift followed (`offset` at `driftAt`, `drift` a sample):
// the first of the 16 samples it is read from, and the weights' row of its fraction. (In line
// wherever a block's samples are read.)
[[gnu::always_inline]] inline std::pair<int64_t, std::size_t>
betweenSamples(int64_t position, int seat, double offset, double drift, int64_t driftAt) {
    const int64_t whole = position - seat;
    const double at = double(whole) - offset - drift * double(position - driftAt);
    // The whole part rounded down (as std::floor, without its call).
    auto first = int64_t(at);
    if (double(first) > at)
        --first;
    // The fraction rounded to the nearest step, halves up (as std::lround, without its call);
    // the scaled fraction lies in [0, 256], so a whole number of it is an int.
    const double scaled = (at - double(first)) * fractionSteps;
    const int below = int(scaled);
    const int step = below + (scaled - double(below) >= 0.5 ? 1 : 0);
    return {first - 7, std::size_t(step)};
}

typedef float FourSums __attribute__((vector_size(4 * sizeof(float))));

// Four samples of the reference that share their fraction and read four neighbouring stretches
// (from `samples` on): one vector of four sums, each lane adding its 16 products in the same order
// as alone, so the samples are the same.
[[gnu::always_inline]] inline void sumFour(const float* samples, const float* row, float* out) {
    FourSums sums = {0.0f, 0.0f, 0.0f, 0.0f};
#pragma GCC unroll 16
    for (int k = 0; k < 16; ++k) {
        FourSums four;
        std::memcpy(&four, samples + k, sizeof four);
        sums += four * row[k];
    }
    std::memcpy(out, &sums, sizeof sums);
}

[[gnu::always_inline]] inline float sumOne(const float* samples, const float* row) {
    float sum = 0;
    for (int k = 0; k < 16; ++k)
        sum += samples[k] * row[k];
    return sum;
}

// What the reference is read by in place, for `count` microphone samples from `from`: the ring's
// values from `lowest` on, where the canceller sits and the drift followed.
struct InPlace {
    const float* values;
    int64_t lowest, from;
    std::size_t count;
    int seat;
    double offset, drift;
    int64_t driftAt;
    const std::array<float, 16>* weights;
    float* out;
};

// The samples four at a time where they share their fraction, one at a time elsewhere, up to the
// last whole four; returns how many were read.
std::size_t readFours(const InPlace& r) {
    std::size_t i = 0;
    for (; i + 4 <= r.count; i += 4) {
        std::pair<int64_t, std::size_t> between[4];
        bool together = true;
        for (int lane = 0; lane < 4; ++lane) {
            between[lane] =
                betweenSamples(r.from + int64_t(i) + lane, r.seat, r.offset, r.drift, r.driftAt);
            together &= (between[lane].second == between[0].second) &
                        (between[lane].first == between[0].first + lane);
        }
        if (together) {
            sumFour(r.values + (between[0].first - r.lowest), r.weights[between[0].second].data(),
                    r.out + i);
            continue;
        }
        for (int lane = 0; lane < 4; ++lane)
            r.out[i + std::size_t(lane)] = sumOne(r.values + (between[lane].first - r.lowest),
                                                  r.weights[between[lane].second].data());
    }
    return i;
}

// The same where the processor has AVX2, the four places between samples worked out side by side
// in one vector of doubles, each lane through the same steps as betweenSamples (the positions as
// doubles are whole numbers below 2^53, so adding a lane's index to the first one's is exact, as
// is the whole part less the first position's; without fused multiply-adds), to the same places.
[[gnu::target("avx2")]] std::size_t readFoursWide(const InPlace& r) {
    const int64_t firstWhole = r.from - r.seat;
    const __m256d whole0 = _mm256_set1_pd(double(firstWhole));
    const __m256d driftPosition0 = _mm256_set1_pd(double(r.from - r.driftAt));
    const __m256d offset = _mm256_set1_pd(r.offset), drift = _mm256_set1_pd(r.drift);
    const __m256d steps = _mm256_set1_pd(double(fractionSteps)), half = _mm256_set1_pd(0.5);
    const __m256d one = _mm256_set1_pd(1.0);
    std::size_t i = 0;
    for (; i + 4 <= r.count; i += 4) {
        const double at0 = double(i);
        const __m256d lanes = _mm256_set_pd(at0 + 3, at0 + 2, at0 + 1, at0);
        const __m256d at =
            _mm256_sub_pd(_mm256_sub_pd(_mm256_add_pd(whole0, lanes), offset),
                          _mm256_mul_pd(drift, _mm256_add_pd(driftPosition0, lanes)));
        const __m256d first = _mm256_floor_pd(at);
        const __m256d scaled = _mm256_mul_pd(_mm256_sub_pd(at, first), steps);
        const __m256d below = _mm256_floor_pd(scaled);
        const __m256d up =
            _mm256_and_pd(_mm256_cmp_pd(_mm256_sub_pd(scaled, below), half, _CMP_GE_OQ), one);
        int32_t step[4], fromFirst[4];
        _mm_storeu_si128(reinterpret_cast<__m128i*>(step),
                         _mm256_cvttpd_epi32(_mm256_add_pd(below, up)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(fromFirst),
                         _mm256_cvttpd_epi32(_mm256_sub_pd(first, whole0)));
        const bool together = step[1] == step[0] && step[2] == step[0] && step[3] == step[0] &&
                              fromFirst[1] == fromFirst[0] + 1 &&
                              fromFirst[2] == fromFirst[0] + 2 && fromFirst[3] == fromFirst[0] + 3;
        if (together) {
            sumFour(r.values + (firstWhole + fromFirst[0] - 7 - r.lowest),
                    r.weights[std::size_t(step[0])].data(), r.out + i);
            continue;
        }
        for (int lane = 0; lane < 4; ++lane)
            r.out[i + std::size_t(lane)] =
                sumOne(r.values + (firstWhole + fromFirst[lane] - 7 - r.lowest),
                       r.weights[std::size_t(step[lane])].data());
    }
    return i;
}

bool wideLanes() {
    static const bool wide = __builtin_cpu_supports("avx2");
    return wide;
}
} // namespace

std::pair<int64_t, std::size_t> PlaybackEchoReducer::seatedBetween(int64_t position) const {
    return betweenSamples(position, *adaptiveDelay, driftOffset_, drift_, driftAt_);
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
    std::size_t i = 0;
    if (stretch) {
        const InPlace read{values,       lowest, from,     count,          *adaptiveDelay,
                           driftOffset_, drift_, driftAt_, weights.data(), out};
        i = wideLanes() ? readFoursWide(read) : readFours(read);
    }
    for (; i < count; ++i) {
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

} // namespace parvane
