#pragma once

// The figures the playback echo reducer works by: where and how often it searches for the echo,
// what a lock and a move must score, how it seats the canceller and follows a drifting clock.
// Shared by the reducer's sources; nothing outside them reads these.

#include <cstddef>
#include <cstdint>

namespace parvane::echo_tuning {
inline constexpr float audibleLevel = 0.012f;
inline constexpr int64_t silenceSpan = 7999; // about half a second
inline constexpr float quietMicrophone = 0.003f;
inline constexpr int64_t searchInterval = 1600; // 0.1 s without a lock
// For the first 1.5 s after the loudspeakers start (with no lock), every 20 ms.
inline constexpr int64_t startInterval = 320;
inline constexpr int64_t startSpan = 24000;
// The canceller's filter length and one frame: a reference this long past has left the filter.
inline constexpr int64_t freezeSpan = 4096 + 160;
inline constexpr int64_t verifyInterval = 3200; // 0.2 s with one
inline constexpr float keepScore = 0.55f;
inline constexpr float lockScore = 0.62f;
inline constexpr float candidateScore = 0.25f;
inline constexpr int lowestDelay = -256;
inline constexpr int highestDelay = 6400;
inline constexpr int refinement = 7;
// The reference reaches the canceller this far (5 ms) ahead of the echo's onset: the onset found
// is that of the correlation, which speech smears over a few milliseconds. A longer lead costs
// more than the taps it spends before the echo: measured over many rooms, a canceller seated
// 15 ms early leaves more of music's echo and learns a room more slowly after it is seated.
inline constexpr int seatLead = 80;
// The echo's onset is looked for up to this far (100 ms) before its strongest delay: the
// earliest delay whose score reaches this share of the strongest, with no more than `onsetGap`
// (20 ms) between such delays on the way back. A lower share walks back along the lags at which
// speech resembles itself (tens of milliseconds before a direct path), and a canceller seated
// that early spends its filter on the lags before the echo.
inline constexpr int onsetSpan = 1600;
inline constexpr float onsetShare = 0.8f;
inline constexpr int onsetGap = 320;
inline constexpr int seatTolerance = 321;
// A search result that would move the canceller's seat replaces a held lock only when it
// scores clearly above the held delay in the same window, in two searches in a row at the same
// delay (give or take the refinement). In a reverberant room the held delay's score dips now
// and then, and a strong reflection or a repetition in the speech wins one search; re-seating
// there would throw away everything the canceller has learned.
inline constexpr float switchMargin = 0.1f;
inline constexpr int switchSearches = 2;
// Until the canceller is first seated, for up to 1.5 s after the loudspeakers start, the
// microphone is turned down by 30 dB: the echo the search has not placed yet would pass whole.
inline constexpr int64_t unseatedSpan = 24000;
inline constexpr float unseatedGain = 0.03f;
// A block whose microphone is 8 times (9 dB) louder against the echo the lock expects than the
// least seen lately has the near end talking in it (see `talkingLeast`): it is not turned down. The
// least rises by 2 % a block (it doubles in about 0.4 s), so a louder room is soon what is usual.
inline constexpr double talkingRatio = 8.0;
inline constexpr double usualRatioRise = 1.02;
// It must be so for 3 blocks in a row (about 60 ms): the echo's reverberation, which the lock
// does not hold, outlasts the reference for a block or two where the far end stops.
inline constexpr int talkingLeast = 3;
// A block whose microphone holds less than a quarter of the echo the lock expects tells nothing of
// what is usual (the lock is astray, on the speech resembling itself before the echo, or the echo
// has not come yet): it is not taken as the least, which would have every block for a second
// after it seem to hold the near end (in a room of twelve, a lock 21 ms early met one at 0.07 and
// let the echo through from 0.4 s until the seat). Before the seat, in 36 rooms, 6 blocks of 980
// fell there.
inline constexpr double leastUsualRatio = 0.25;
// The canceller is seated 0.8 s after the loudspeakers start, and learns twice from up to 1 s of
// what the microphone heard before.
inline constexpr int64_t learnedSpan = 16000;
inline constexpr int learnedPasses = 2;
inline constexpr int64_t seatAfter = 12800;
// Where the long search then scores too little to place anything (a far end that began softly:
// in one diffuse room of twelve its best score is 0.05 at 0.8 s, and it reaches 0.1 only at 1.2
// s, while the short search places the onset 43 ms early), it is tried again every 0.1 s while
// the microphone is still turned down, until 1.4 s; then the canceller is seated where the short
// search placed the echo's onset. (A microphone that started too late to hold the long search's
// half second is not waited for.)
inline constexpr int64_t seatRetry = 1600;
inline constexpr int64_t seatBy = 22400;
// Every second, the seat is checked against where the canceller's own filter holds the echo:
// the first 2 ms block of its taps with a tenth of the strongest block's energy.
inline constexpr int64_t checkInterval = 16000;
inline constexpr int blockTaps = 32;
inline constexpr float onsetLevel = 0.1f;
inline constexpr float learnedLeftover = 0.5f;
// The long search: how much of the microphone it takes (0.5 s), the pre-emphasis, the score it
// needs and the share of it an onset needs.
inline constexpr int longHeard = 8192;
inline constexpr float emphasis = 0.9f;
inline constexpr float longScore = 0.1f;
inline constexpr float longShare = 0.5f;
// Later checks wait 1.5 s after a seating and trust only a filter that takes out 10 dB.
inline constexpr int64_t settledSpan = 24000;
inline constexpr float settledLeftover = 0.1f;
// A seat found this far (50 ms) from where the filter holds the echo's onset is seated afresh.
inline constexpr int wrongBy = 800;
// A filter whose echo is strongest in its first 2 ms, and still strong in the next (before the
// 5 ms the seat leads by), may be missing the start of it: the seat moves 40 ms earlier.
inline constexpr int earlyOnset = 32;
inline constexpr int earlierBy = 640;
// A filter that cancelled (3 dB) since it was seated and now leaves, over the last blocks, a
// third of what the microphone hears and three times what it usually leaves while the
// loudspeakers play may have lost the echo; once it has for 75 ms, the room is looked for in what
// the microphone heard since (at most 150 ms of it), again every 0.1 s while it stays lost (every
// 0.5 s after three matches that found no room at all: the near end may be talking over the
// echo; a match that finds the room where the seat holds it shows the echo is still there to be
// matched, and does not slow the next).
inline constexpr float lostLeftover = 0.3f;
inline constexpr float lostRise = 3.0f;
inline constexpr float recentRate = 0.3f;
inline constexpr float usualRate = 0.02f;
inline constexpr int quickMatches = 3;
inline constexpr int64_t slowMatchInterval = 8000;
inline constexpr int matchedLeast = 1200;
// Once the echo has been lost for 40 ms, while the canceller takes out almost nothing (a tenth),
// a first match is made that moves nothing: where it surely (0.8) finds the room elsewhere, the
// echo jumped and passes nearly whole until the seat has followed it, and the canceller's output
// goes down by 26 dB until 30 ms after the move (its output is 16 ms late), or for 0.15 s at
// most. Moving the seat at that match instead, from 50 ms of what the microphone heard since the
// jump, left more of a diffuse room's echo after the move than the 75 ms the other matches wait
// for. Over 36 rooms this lifted 15-18 s after a jump by up to 19 dB (16.5 to 35.1) and lowered
// none; no other scene changed. (Without the tenth, a match for every loss, a near end's start
// as well, cost 1.8 % more of our instructions; with it, 0.3 %.) Matching after 40 ms instead of
// 50 lifted 15-18 s in 23 of 36 jump rooms, by up to 9.9 dB (32.2 to 42.1), and lowered none;
// after 30 or 35 ms, the least of them was lifted no further.
inline constexpr int earlyMatched = 640;
inline constexpr double earlySureMatch = 0.8;
inline constexpr float earlyLeftover = 0.9f;
inline constexpr int64_t heldDownMost = 2400;
inline constexpr int64_t heldDownAfter = 480;
inline constexpr float heldDownGain = 0.05f;
inline constexpr int matchedMost = 2400;
inline constexpr int64_t matchInterval = 1600;
// The drift followed: checked every half second (up to every 4 s while nothing moves), up to 8
// samples found at a check.
inline constexpr int64_t driftInterval = 8000;
inline constexpr std::size_t fractionSteps = 256;
inline constexpr double driftMost = 8;
inline constexpr double driftPhase = 0.5;
inline constexpr double driftRate = 0.7;
inline constexpr double driftDeadZone = 0.15;
// The line through where the checks placed the echo gives the rate once it spans a second and
// three checks, and lies within 0.4 of a sample of them (root mean square); a place two samples
// or more off it, once it spans two seconds, is left out, and after three such places in a row
// (or four that lie along no line) the taps are taken again. The taps are taken once they keep
// their shape (a normalized correlation of 0.9 with the last check's), and matched up to 4 ms
// from where they were.
inline constexpr int64_t driftSpan = 16000;
inline constexpr int64_t driftTrusted = 32000;
inline constexpr int64_t driftSettled = 96000;
inline constexpr double driftOutlier = 2;
inline constexpr int driftOutliersMost = 3;
inline constexpr double driftFitted = 0.4;
inline constexpr double driftLeast = 5e-6;
inline constexpr double tapsKept = 0.9;
inline constexpr double driftTapsMost = 64;
// A moved echo is the same room when what the canceller learned matches the microphone this well
// (a normalized correlation) at the move, and where it was it matches no more than `movedMatch`
// as well as there. Speech through a reverberant room resembles itself 40 ms apart, so that just
// after a real move the room where it was can still match at 0.5-0.6 of where it went: up to
// `resembledMatch`, a match is taken where what the room where it was matches beyond the echo
// estimate's own resemblance there stays under `unexplainedMatch`. Measured over many rooms,
// real moves matched where the room was at most 0.31 beyond that resemblance, and matches sure of
// themselves that only seemed to move (a near end talking over the echo) 0.44 or more.
inline constexpr double roomMatch = 0.5;
inline constexpr double movedMatch = 0.5;
inline constexpr double resembledMatch = 0.6;
inline constexpr double unexplainedMatch = 0.35;
// A lost echo's match elsewhere is no move when, both differenced, where the room was matches
// this share as well as where it went, or better (measured over 36 rooms, real moves: at most
// 0.35; a near end that started over the echo: 2.1).
inline constexpr double unmovedDifferenced = 0.7;
// A match of a lost echo elsewhere below this is taken only once the next match confirms it.
inline constexpr double sureMatch = 0.6;
// Once a match of this lost echo found the room where the seat holds it, one that finds it
// elsewhere from 0.5 on is taken at once: a near end talking over an echo that stayed matches it
// in place, so the room was there and moved since (a jump during double talk matched its new place
// at 0.56 and was never confirmed, the filter relearning it in place for 2 s instead; taking every
// move from 0.5 on moved seats in music and slow-clock rooms where none moved).
inline constexpr double placedSureMatch = 0.5;
} // namespace parvane::echo_tuning
