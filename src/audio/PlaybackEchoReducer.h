#pragma once

#include "audio/NativeEchoProcessor.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

struct parvane_fft;

namespace parvane {

/// The echo-reduction algorithm of the echo path, at 16 kHz mono. It keeps the recent reference
/// (what the computer played) and microphone samples in rings addressed by absolute position,
/// decides whether the loudspeakers are audible at all, searches the delay at which the
/// reference best explains the microphone, keeps that delay as a lock, and feeds the adaptive
/// echo canceller with the microphone and the reference delayed accordingly: seated 5 ms before
/// the echo's onset, so the canceller's 256 ms filter holds the whole start of the echo.
///
/// The canceller is seated once it can learn from enough of the echo: 0.8 s after the
/// loudspeakers start (the microphone is turned down by 30 dB until then, but for blocks in which
/// the near end talks over the echo the search has found), where a correlation
/// over the last half second places the echo's onset (over 80 ms, speech resembling itself a
/// hundred milliseconds apart can outscore the echo; until 1.4 s, while that correlation scores
/// too little to place anything, the canceller waits for it), and it first learns from what the
/// microphone heard. Its own taps then tell where the echo lies: a seat far from it (the echo
/// beginning more than 50 ms into the filter, or at its very start) is seated afresh where the
/// echo begins. When the echo moves as a whole (a device re-buffers, a new stream at another
/// latency), the canceller suddenly takes nothing out, or the search finds the echo elsewhere in
/// two searches in a row: its taps are matched against the microphone to find how far the room
/// moved (a match not sure of itself waits for the next to find the room there too: a near end
/// talking over the echo can make it seem to match elsewhere once), the reference offset moves by
/// as much, and the canceller keeps what it learned and learns again at the new seat from what
/// the microphone heard since it lost the echo; only an echo its taps no longer match is seated
/// afresh. An echo that drifts (a playback clock
/// slow or fast against the microphone's) is matched between samples every half second to four
/// seconds, and the reference the canceller is given follows it, read between samples at the
/// rate the matches show: the slope of where taps the canceller learned early on place the echo
/// over the seconds (its own taps follow part of a drift, so that they alone show too little).
///
/// The lock and the seat outlast the loudspeakers' pauses: a lecture played on the computer
/// pauses every few seconds and its echo comes back at the same delay, so what the canceller
/// has learned is kept; it stops learning (freezes) once its filter holds no audible reference,
/// so that the near end talking in a pause cannot teach it to cancel the near end.
///
/// Positions are sample indexes on one 16 kHz clock shared by both inputs; a delay d means the
/// microphone sample at position p holds the echo of the reference sample at p - d.
///
/// Threads: made on the main thread; everything else runs on the echo path's worker only.
class PlaybackEchoReducer {
public:
    static constexpr int sampleRate = 16000;

    /// A ring of samples addressed by absolute position; a slot answers only for the position
    /// it last stored, so a ring never returns a sample of another time.
    struct SampleRing {
        std::vector<float> values;
        std::vector<int64_t> indexes;

        /// `size` (slots) must be a power of two.
        explicit SampleRing(std::size_t size) : values(size, 0.0f), indexes(size, -1) {}
        void write(const float* samples, std::size_t count, int64_t at);
        /// The sample at `position`, or none when the ring no longer (or never) held it.
        std::optional<float> read(int64_t position) const {
            const std::size_t slot = std::size_t(position) & (values.size() - 1);
            if (indexes[slot] != position)
                return std::nullopt;
            return values[slot];
        }
    };

    /// One echo delay with its signed least-squares gain and its normalized correlation, and
    /// where that echo begins: the first delay before it (at most 100 ms) whose score reaches
    /// half of its own, so that in a diffuse room, whose strongest correlation may lie tens of
    /// milliseconds into the response, the canceller is still seated before the first of it.
    struct Match {
        int delay = 0;
        float gain = 0;
        float score = 0;
        int onset = 0;
        bool operator==(const Match&) const = default;
    };

    /// A new state with its own canceller (none if it cannot be made).
    PlaybackEchoReducer();
    /// A new state with the given canceller (none = cancel nothing).
    explicit PlaybackEchoReducer(std::unique_ptr<NativeEchoProcessor> canceller);
    PlaybackEchoReducer(PlaybackEchoReducer&&) = default;
    PlaybackEchoReducer& operator=(PlaybackEchoReducer&&) = default;

    /// Records a block of reference samples that starts at `at`.
    void reference(const std::vector<float>& samples, int64_t at);
    /// Reduces a block of microphone samples that starts at `at`; returns the block to emit,
    /// always of the same length (the samples unchanged when there is nothing to cancel).
    std::vector<float> microphoneBlock(const std::vector<float>& samples, int64_t at);

    /// The correlation of the current analysis window with the reference at `delay`; none when
    /// the delay is not valid (too little reference, too quiet, or a gain out of range).
    std::optional<Match> correlate(int delay) const;

    /// The reference block the canceller was given with the last microphone block (zeros when
    /// the block passed through), for the debugging dump.
    const std::vector<float>& lastReference() const { return lastReference_; }

    /// Decimation of the delay search and the analysis window (80 ms).
    int stride = 4;
    int window = 1280;
    SampleRing playback{32768};
    SampleRing microphone{16384};
    std::optional<Match> lock;
    /// A delay far from the held lock (it would move the canceller's seat) that beat it clearly
    /// in the last search, and in how many searches in a row; it takes the lock at the second.
    std::optional<Match> challenger;
    int challengerSearches = 0;
    /// End (one past the last sample) of the newest audible reference block.
    std::optional<int64_t> lastAudiblePlayback;
    /// Position of the microphone block at which the delay was last searched or verified.
    int64_t lastSearch = -(int64_t(1) << 62);
    /// Where the canceller is seated; none = not seated.
    std::optional<int> adaptiveDelay;
    /// How often the canceller was seated afresh (each time it starts learning again), and how
    /// often its seat moved keeping what it had learned.
    int seatings = 0;
    int moves = 0;
    std::unique_ptr<NativeEchoProcessor> adaptive;

private:
    static constexpr int windowValues = 320;
    void buildWindow(const std::vector<float>& samples, int64_t at);
    std::optional<Match> search(std::optional<Match> fallback);
    int onsetBefore(const Match& best, int coarseFirst) const;
    void resetCanceller();
    /// The block as it leaves while the canceller is not seated: turned down for a while after
    /// the loudspeakers start, since its echo is not placed yet.
    std::vector<float> unseated(const std::vector<float>& samples, int64_t at);
    /// Whether the near end talks in a block before the canceller is seated: the microphone
    /// far louder than the echo the lock expects.
    bool nearEndTalks(const std::vector<float>& samples, int64_t at);
    /// Seats the canceller afresh at `seat`, or where its taps then show the echo to begin.
    void seat(int seat, int64_t at);
    /// Resets the canceller at `seat`, which then learns from what the microphone heard.
    void seatAt(int seat, int64_t at);
    /// Where the canceller's taps show the echo to begin (none when it has not learned enough,
    /// or its taps hold no clear onset).
    std::optional<int> filterOnset(float leftover);
    /// Moves the seat to `seat` keeping what the canceller learned, and has it learn again at
    /// the new seat from what the microphone heard since `learnFrom` (the echo lost there).
    void move(int seat, int64_t at, std::optional<int64_t> learnFrom = std::nullopt);
    void checkSeat(int64_t at);
    /// How far the room moved, near `guess`, as the canceller's taps match the microphone;
    /// none when they do not (the room is another); `score` (when given) takes how well.
    /// `earlier`: the taps the drift checks match (`driftTapsRe_`) instead of the canceller's own
    /// now, and the lag they match best at, however close to where they were.
    std::optional<double> moveOfRoom(int guess, int heard, int64_t at, double* score = nullptr,
                                     bool earlier = false);
    double differenced(const float* estimate, int lag, int heard) const;
    std::optional<float> seatedReference(int64_t position) const;
    /// The first of the 16 samples the reference at `position` is read from between samples, and
    /// the row of weights for its fraction.
    std::pair<int64_t, std::size_t> seatedBetween(int64_t position) const;
    /// The reference for `count` microphone samples from `from`, read between samples, into
    /// `out`: false (and `out` as it may be) when the ring does not hold all of it.
    bool seatedReferences(int64_t from, std::size_t count, float* out) const;
    void followDrift(int64_t at);
    /// The least-squares line through where the drift checks placed the echo: its slope and its
    /// value at `at`; none until they span enough.
    std::optional<std::pair<double, double>> driftLine(int64_t at) const;
    /// Keeps where a drift check placed the echo (the oldest goes once `driftPoints` are kept).
    void keepDriftPoint(double delay, int64_t at);
    /// The most normalized correlation of two sets of taps within two samples of each other.
    static double tapsAlike(const std::vector<float>& a, const std::vector<float>& b);
    /// The echo by its correlation over the last half second (its delay, score and onset; no
    /// gain); none when nothing scores enough.
    std::optional<Match> longSearch(int64_t at);
    /// Seats the canceller where the long search places the echo (at `onset` when it places
    /// nothing, or not at all when `wait` and it scored too little over a microphone it held
    /// whole), and takes its delay as the lock's; false when it waited.
    bool seatLong(int onset, int64_t at, bool wait = false);
    /// The canceller's output for a block at the seat (the block itself when too little
    /// reference is held there); frozen while the filter holds no audible reference.
    std::vector<float> cancel(const std::vector<float>& samples, int64_t at);
    /// Whether an echo found lies 20 ms or more from the one the canceller was seated for (from
    /// the held lock when it is not seated), both in its delay and in its onset.
    bool movesSeat(const Match& found, const Match& held) const;
    std::optional<Match> match(int delay, int covered, float power, float cross) const;

    std::array<float, windowValues> window_{};
    float energy_ = 0;
    /// Whether the microphone ring held every value of the window.
    bool windowHeld_ = false;
    int64_t windowStart_ = 0;
    std::vector<float> lastReference_;
    /// Start of the current stretch of audible reference (after half a second of quiet).
    int64_t playingSince_ = 0;
    /// Where the long search last placed nothing while the canceller waited for it.
    int64_t lastLongSearch_ = -(int64_t(1) << 62);
    /// The lock's delay when the canceller was seated.
    int seatedDelay_ = 0;
    /// Where the seat was last checked against the canceller's filter (or seated, or moved), and
    /// where the canceller was last seated.
    int64_t lastCheck_ = 0;
    int64_t seatedAt_ = 0;
    /// Whether the canceller has cancelled well since it was seated.
    bool cancelled_ = false;
    /// The drift followed: the reference's offset (samples, below one) at `driftAt_`, how much it
    /// grows a sample, and where it was last checked.
    double driftOffset_ = 0;
    double drift_ = 0;
    int64_t driftAt_ = 0;
    int64_t lastDriftCheck_ = 0;
    int64_t driftWait_ = 8000;
    /// The echo's delay as each drift check since the seat found it (the reference's offset
    /// then, plus what the match with `driftTapsRe_` found), with where it was found, the newest
    /// `driftPoints` kept: the slope of the line through them is the drift's rate.
    static constexpr int driftPoints = 32;
    std::array<double, driftPoints> driftDelays_{};
    std::array<int64_t, driftPoints> driftPositions_{};
    int driftFound_ = 0;
    /// The canceller's taps at the first of those checks (their spectrum as the match takes
    /// them), which the later ones match: the canceller's own taps follow a drift a little
    /// themselves, so that a match with them shows less of it than there is.
    std::vector<float> driftTapsRe_, driftTapsIm_;
    bool driftTapsHeld_ = false;
    /// The canceller's taps at the last check.
    std::vector<float> driftPrevious_;
    bool driftPreviousHeld_ = false;
    /// How many checks in a row placed the echo far off the line.
    int driftOutliers_ = 0;
    /// Where the last check found the echo's onset in the filter, when far from where it belongs.
    std::optional<int> checkedOnset_;
    /// Since when the canceller has taken nothing out, and where the room was last matched.
    std::optional<int64_t> lostSince_;
    /// What the canceller left over the last blocks and usually, and how many matches found no
    /// move since it was taken to be lost.
    float recentLeftover_ = 0;
    float usualLeftover_ = 0;
    int failedMatches_ = 0;
    /// Where the last match of the lost echo found the room when it was not sure of it, and
    /// whether a match since it was lost found the room where the seat holds it.
    std::optional<double> unconfirmedMove_;
    bool matchedInPlace_ = false;
    /// Whether this loss had its early match, until when the output goes down after it, and the
    /// gain the last block left with.
    bool matchedEarly_ = false;
    std::optional<int64_t> heldDownUntil_;
    float heldDownGain_ = 1.0f;
    int64_t lastMatch_ = -(int64_t(1) << 62);
    /// The transforms of the long search and of the room's match, made when first needed.
    std::shared_ptr<parvane_fft> fft_, matchFft_, correlationFft_;
    /// The room's match's work space, sized with its transforms (none is allocated per match).
    struct MatchBuffers {
        std::vector<float> taps, input, output, re, im;
        /// The microphone the last match read, through speexdsp's filter.
        std::vector<float> heard;
        std::vector<double> cumulative;
        /// The spectra of the reference and of the microphone the last match went by, and what
        /// they were read for: a second match of other taps in the same block reuses them.
        struct Read {
            int64_t from = 0, at = 0;
            int heard = 0, seat = 0;
            double offset = 0, drift = 0;
            int64_t driftAt = 0;
            bool operator==(const Read&) const = default;
        };
        std::vector<float> playedRe, playedIm, heardRe, heardIm;
        double heardEnergy = 0;
        std::optional<Read> read;
    };
    MatchBuffers match_;
    int fftSize_ = 0;
    /// The gain the last block left with while the canceller was not seated, the least ratio
    /// lately of the microphone's energy to the echo the lock expects, and for how many blocks
    /// in a row it has been far above it.
    float unseatedGain_ = 1.0f;
    std::optional<double> usualRatio_;
    int talkingBlocks_ = 0;
    /// End of the newest microphone block whose reference at the seat was audible.
    std::optional<int64_t> lastEcho_;
    // The full search's reference values and how many of them the ring held, cumulatively.
    std::vector<float> gathered_;
    std::vector<int> held_;
    // The last full search's score of each coarse candidate (negative where not valid).
    std::vector<float> coarseScores_;
};

} // namespace parvane
