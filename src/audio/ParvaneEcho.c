#include "audio/ParvaneEcho.h"

#include "audio/EchoFft.h"
#include "audio/EchoLanes.h"
#include "audio/EchoSuppressor.h"

#include <math.h>
#include <speex/speex_echo.h>
#include <speex/speex_preprocess.h>
#include <stdlib.h>
#include <string.h>

enum { frameSize = 160, filterLength = 4096, sampleRate = 16000 };

/* A canceller that has just been reset learns slowly: speexdsp adapts with a small fixed step
 * until it has seen about four filter lengths of far-end sound (a second). So the canceller
 * goes over what it has heard since the reset once more, as learning only, after 16, 32 and 48
 * frames: by 0.48 s it has learned from 1.44 s of sound. Before each replay it is given
 * silence for longer than its filter, so that the replayed sound follows silence, as it would
 * in a stream; silence leaves the filter as it is while speexdsp still uses its fixed step,
 * which it does for all of these frames (at most 96 by the last replay's silence, where
 * speexdsp needs at least 104 to end its fixed step). */
enum { replays = 3, replayEvery = 16, replayFlush = filterLength / frameSize + 2 };

typedef struct parvane_echo_state {
    SpeexEchoState* echo;
    SpeexPreprocessState* preprocess;
    parvane_suppressor* suppressor;
    int16_t microphone[frameSize];
    int16_t reference[frameSize];
    int16_t output[frameSize];
    /* The output frame given out, as values. */
    float emitted[frameSize];
    int64_t fill;
    int frozen;
    /* The frames given to the canceller since the last reset, up to the last replay. */
    int16_t heardMicrophone[replays * replayEvery][frameSize];
    int16_t heardReference[replays * replayEvery][frameSize];
    int heard;
    /* The microphone's and the canceller's output's energy over the last frames. */
    float heardEnergy, leftEnergy;
    /* The microphone frame through speexdsp's notch, and the canceller's output for it. */
    int16_t notched[frameSize];
    int16_t cancelled[frameSize];
    /* Whether the canceller would have made the last frame louder (1) or has lost the echo in it
     * (2, see `lostShare`), and the gain the frame before left with. */
    int misplaced;
    float misplacedGain;
    /* Whether the frame before was taken to have lost the echo (see `lostHeld`). */
    int lostLast;
    /* What share of the microphone the canceller has left lately (over about 20 frames, not
     * counting frames taken to have lost the echo), and the energy of its echo estimate over the
     * last frames (it rises at once and falls over a few frames). */
    float settledLeft, estimateEnergy;
    /* Frames since the reducer moved the seat, while the canceller finds the echo again (0: not
     * recovering). */
    int recovering;
    /* The microphone's gain followed (see `gainShare`): the microphone is given to the canceller
     * divided by it and its output multiplied by it again (the frame being cancelled was divided
     * by `appliedGain`, the output's last frame left with `outputGain`). And the sums of the
     * microphone's and the echo estimate's products lately. */
    float followedGain, appliedGain, outputGain;
    float heardByEstimate, estimateByEstimate;
    /* The microphone's and the echo estimate's spectra of a frame the lost-echo rule may take
     * (see `lostHeld`), through a Hann window. */
    parvane_fft* fft;
    float window[frameSize], windowed[frameSize];
    float heardRe[frameSize / 2 + 1], heardIm[frameSize / 2 + 1];
    float estimateRe[frameSize / 2 + 1], estimateIm[frameSize / 2 + 1];
    spx_int32_t response[filterLength + frameSize];
} parvane_echo_state;

/* A value within the range of a sample, rounded to the nearest whole number, ties to even (as
 * lrintf rounds it, without a call into the maths library per sample): adding 1.5 * 2^23 leaves
 * no fraction in a float, so taking it away again leaves the value rounded. */
static inline int16_t rounded(float value) {
    const float shift = 12582912.0f;
    return (int16_t)(int)((value + shift) - shift);
}

/* Non-finite samples become silence; the rest is clipped to [-1, 32767/32768] and rounded
 * to nearest, ties to even. (In line here for every sample the canceller is given.) */
static inline int16_t sampleOf(float value) {
    if (!isfinite(value))
        return 0;
    if (value < -1.0f)
        value = -1.0f;
    if (value > 0.9999690055847168f)
        value = 0.9999690055847168f;
    return rounded(value * 32768.0f);
}

int16_t parvane_echo_sample(float value) {
    return sampleOf(value);
}

/* Four samples at a time in one vector, each lane through the same steps as sampleOf (a
 * non-finite value is one whose difference with itself is not zero), so the samples are the
 * same. */
static void samplesOf(const float* in, int16_t* out, int count, float gain) {
    const parvane_lanes zero = {0, 0, 0, 0}, lowest = {-1.0f, -1.0f, -1.0f, -1.0f};
    const parvane_lanes gains = {gain, gain, gain, gain};
    const float top = 0.9999690055847168f, shift = 12582912.0f;
    const parvane_lanes highest = {top, top, top, top}, shifts = {shift, shift, shift, shift};
    const parvane_lanes scale = {32768.0f, 32768.0f, 32768.0f, 32768.0f};
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        parvane_lanes value = parvane_lanes_load(in + i) * gains;
        value = parvane_lanes_pick(value - value == zero, value, zero);
        value = parvane_lanes_pick(value < lowest, lowest, value);
        value = parvane_lanes_pick(value > highest, highest, value);
        const parvane_lanes whole = (value * scale + shifts) - shifts;
        parvane_lanes_narrow(out + i, __builtin_convertvector(whole, parvane_lane_masks));
    }
    for (; i < count; ++i)
        out[i] = sampleOf(in[i] * gain);
}

static void valuesOf(const int16_t* in, float* out, int count) {
    const parvane_lanes scale = {32768.0f, 32768.0f, 32768.0f, 32768.0f};
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        const parvane_lanes values = parvane_lanes_widen(in + i) / scale;
        parvane_lanes_store(out + i, values);
    }
    for (; i < count; ++i)
        out[i] = in[i] / 32768.0f;
}

/* A canceller that would make a frame louder by a third or more subtracts an echo that is not
 * there: the echo moved (a device re-buffered) and the frame holds it whole, until the reducer
 * has moved the seat after it. Such a frame goes down by 14 dB, the gain moving there and back
 * over a frame. (A near end talking over the echo does not make the canceller's output louder
 * than the microphone by as much.) */
static const float misplacedLouder = 1.3f;
static const float misplacedTurnDown = 0.2f;
/* The echo moved is seen sooner: a canceller that took out 13 dB lately (`lostSettled`) and now
 * leaves more than `lostShare` of a frame, in which the microphone is no more than `lostLouder`
 * times (5 dB) as loud as its echo estimate lately, has lost the echo, and the frame goes down
 * as well. With the filter in place, what it leaves and what it takes out add up to what the
 * microphone heard, so a near end talking over the echo that leaves this much of a frame is far
 * louder than the echo estimate; a filter that holds the room where the echo no longer is adds
 * its estimate to the frame instead. Such a frame goes down by 26 dB. Frames quieter than
 * `heardFloor` (-62 dBFS) hold no echo to tell by. */
static const float lostSettled = 0.05f;
static const float lostShare = 0.6f;
static const float lostTurnDown = 0.05f;
static const float lostLouder = 3.0f;
/* With the filter in place, a near end who starts talking over music or gets louder over it
 * passes both of those tests when he is 2 to 3 dB louder than the echo. What tells him apart is
 * how much of the echo estimate the microphone holds, band by band: with the filter in place the
 * estimate is the echo the microphone heard, and in the bands the echo fills the microphone
 * follows it (a band's least-squares factor of the microphone on the estimate is about one),
 * whatever the near end adds in bands of his own; a filter that holds the room where the echo no
 * longer is gives an estimate the microphone holds in no band (a factor about zero). The bands'
 * factors are averaged, each weighted by how much of the microphone the estimate explains in it;
 * from `lostHeld` on, the frame has not lost the echo. Over music in 36 rooms, 101 of the 144
 * frames the two tests took in double talk, where nothing moved, hold more than that; of the 163
 * frames they took at a delay's jump in speech before the seat moved, 3 do. An echo lost stays
 * lost until the seat moves: a frame after one taken to have lost it is taken again without this
 * test (one frame at a jump that held 0.43 of the estimate, let through, took 11 dB off the three
 * seconds after the jump). */
static const float lostHeld = 0.3f;
static const float heardFloor = 1e5f;
static const float settledRate = 0.05f;
static const float estimateFall = 0.3f;
/* After the reducer moved the seat, the canceller's history of the reference is that of the old
 * seat for a while and its filter finds the echo again over a few hundred milliseconds: until it
 * takes out 13 dB again (`recoveredLeft`), for at most 0.3 s, a frame it leaves more than
 * `recoveringShare` (10 dB) of goes down as well, by the same rule of the echo estimate. With the
 * far end alone, the filter has found the echo again within 0.3 s of the move in nearly every
 * room measured; a near end talking over the echo keeps what it leaves above `recoveredLeft`
 * however well it cancels, and a rule that went on for a second took his voice down by 26 dB
 * in the frames he was loudest in. */
static const float recoveringShare = 0.1f;
static const float recoveredLeft = 0.05f;
static const int recoveringMost = 30;

/* A microphone whose gain drifts (a device's automatic gain, a speaker moving about) changes the
 * echo's level faster than speexdsp's filter follows it, which then always leaves a little of
 * the echo behind. How far the filter is behind shows in what the microphone holds of its echo
 * estimate: the least-squares factor between the two (over about ten such frames) is one when
 * the filter keeps up. It is taken from frames in which the loudspeakers alone are heard and the
 * filter holds the room: the echo estimate holds `gainEchoOnly` of the microphone's energy and
 * what is left is under `gainLeft` (8 dB) of it, in no frame taken to have lost the echo or
 * moved. At each such frame the gain followed moves by `gainShare` of that factor's distance
 * from one (about 0.2 s to follow a step), and the microphone is given to the canceller divided
 * by it, before it becomes 16-bit samples (so that a microphone turned up loud does not clip
 * there either): the canceller sees an echo whose level holds still, and its output is
 * multiplied back. Over 5 s of such frames the gain falls back to one (`gainRelax`), where the
 * filter, which follows slow changes itself, takes over what it held; it stays within
 * `gainLeast` ... `gainMost` (12 dB either way). On a microphone gain drifting by 6 dB over 10 s,
 * the canceller so helped leaves 1.3 to 7.3 dB less of the echo over 10 to 30 s in every room
 * (5 dB in the median one). */
static const float gainEchoOnly = 0.5f;
static const float gainLeft = 0.15f;
static const float gainRate = 0.1f;
static const float gainShare = 0.05f;
static const float gainRelax = 0.002f;
static const float gainLeast = 0.25f, gainMost = 4.0f;

static void turnDownMisplaced(parvane_echo_state* state) {
    const float target = state->misplaced == 2   ? lostTurnDown
                         : state->misplaced == 1 ? misplacedTurnDown
                                                 : 1.0f;
    if (target == 1.0f && state->misplacedGain == 1.0f)
        return;
    const float step = (target - state->misplacedGain) / frameSize;
    for (int i = 0; i < frameSize; ++i) {
        const float gain = state->misplacedGain + step * (float)(i + 1);
        state->output[i] = rounded((float)state->output[i] * gain);
    }
    state->misplacedGain = target;
}

void* parvane_echo_create(void) {
    parvane_echo_state* state = calloc(1, sizeof(parvane_echo_state));
    if (!state)
        return NULL;
    state->misplacedGain = 1.0f;
    state->settledLeft = 1.0f;
    state->followedGain = 1.0f;
    state->appliedGain = 1.0f;
    state->outputGain = 1.0f;
    for (int i = 0; i < frameSize; ++i)
        state->window[i] = 0.5f - 0.5f * cosf(2.0f * 3.14159265f * ((float)i + 0.5f) / frameSize);
    state->echo = speex_echo_state_init(frameSize, filterLength);
    state->preprocess = speex_preprocess_state_init(frameSize, sampleRate);
    state->suppressor = parvane_suppressor_create();
    state->fft = parvane_fft_create(frameSize);
    if (!state->echo || !state->preprocess || !state->suppressor || !state->fft) {
        parvane_fft_destroy(state->fft);
        parvane_suppressor_destroy(state->suppressor);
        if (state->preprocess)
            speex_preprocess_state_destroy(state->preprocess);
        if (state->echo)
            speex_echo_state_destroy(state->echo);
        free(state);
        return NULL;
    }
    spx_int32_t rate = sampleRate;
    speex_echo_ctl(state->echo, SPEEX_ECHO_SET_SAMPLING_RATE, &rate);
    spx_int32_t off = 0, on = 1;
    spx_int32_t noiseSuppress = -10, echoSuppress = -45, echoSuppressActive = -12;
    speex_preprocess_ctl(state->preprocess, SPEEX_PREPROCESS_SET_AGC, &off);
    speex_preprocess_ctl(state->preprocess, SPEEX_PREPROCESS_SET_DENOISE, &on);
    speex_preprocess_ctl(state->preprocess, SPEEX_PREPROCESS_SET_NOISE_SUPPRESS, &noiseSuppress);
    speex_preprocess_ctl(state->preprocess, SPEEX_PREPROCESS_SET_ECHO_SUPPRESS, &echoSuppress);
    speex_preprocess_ctl(state->preprocess, SPEEX_PREPROCESS_SET_ECHO_SUPPRESS_ACTIVE,
                         &echoSuppressActive);
    speex_preprocess_ctl(state->preprocess, SPEEX_PREPROCESS_SET_ECHO_STATE, state->echo);
    return state;
}

void parvane_echo_destroy(void* opaque) {
    parvane_echo_state* state = opaque;
    if (!state)
        return;
    parvane_fft_destroy(state->fft);
    parvane_suppressor_destroy(state->suppressor);
    if (state->preprocess)
        speex_preprocess_state_destroy(state->preprocess);
    if (state->echo)
        speex_echo_state_destroy(state->echo);
    free(state);
}

void parvane_echo_reset(void* opaque) {
    parvane_echo_state* state = opaque;
    if (!state)
        return;
    speex_echo_state_reset(state->echo);
    parvane_suppressor_reset(state->suppressor);
    state->misplaced = 0;
    state->lostLast = 0;
    state->settledLeft = 1.0f;
    state->estimateEnergy = 0;
    state->recovering = 0;
    state->followedGain = 1.0f;
    state->appliedGain = 1.0f;
    state->outputGain = 1.0f;
    state->heardByEstimate = 0;
    state->estimateByEstimate = 0;
    state->fill = 0;
    state->heard = 0;
    state->heardEnergy = 0;
    state->leftEnergy = 0;
    memset(state->output, 0, sizeof state->output);
    memset(state->emitted, 0, sizeof state->emitted);
}

void parvane_echo_freeze(void* opaque, int frozen) {
    parvane_echo_state* state = opaque;
    if (!state || state->frozen == (frozen != 0))
        return;
    state->frozen = frozen != 0;
    /* A frozen canceller has no residual echo to tell the preprocessor of. */
    speex_preprocess_ctl(state->preprocess, SPEEX_PREPROCESS_SET_ECHO_STATE,
                         state->frozen ? NULL : state->echo);
}

static void replay(parvane_echo_state* state) {
    int16_t silence[frameSize] = {0};
    int16_t ignored[frameSize];
    for (int i = 0; i < replayFlush; ++i)
        speex_echo_cancellation(state->echo, silence, silence, ignored);
    for (int i = 0; i < state->heard; ++i)
        speex_echo_cancellation(state->echo, state->heardMicrophone[i], state->heardReference[i],
                                ignored);
}

/* The sum of a frame's squares, four running sums at a time in one vector. */
static float energy(const int16_t* frame) {
    typedef int16_t words4 __attribute__((vector_size(4 * sizeof(int16_t))));
    parvane_lanes sums = {0, 0, 0, 0};
    for (int i = 0; i < frameSize; i += 4) {
        words4 words;
        memcpy(&words, frame + i, sizeof words);
        const parvane_lanes v = __builtin_convertvector(words, parvane_lanes);
        sums += v * v;
    }
    return (sums[0] + sums[1]) + (sums[2] + sums[3]);
}

/* How much of its echo estimate the microphone holds in the frame just cancelled (see
 * `lostHeld`): each band adds Re(conj(estimate) heard) / |heard|^2 to one sum and its weight
 * |estimate|^2 / |heard|^2 to the other, its factor being the first over the second. Adding
 * `silentBand` to |heard|^2 keeps a silent band from weighing anything. */
static float estimateHeld(parvane_echo_state* state) {
    const float silentBand = 1.0f;
    for (int i = 0; i < frameSize; ++i)
        state->windowed[i] = state->window[i] * (float)state->notched[i];
    parvane_fft_forward(state->fft, state->windowed, state->heardRe, state->heardIm);
    for (int i = 0; i < frameSize; ++i)
        state->windowed[i] =
            state->window[i] * ((float)state->notched[i] - (float)state->output[i]);
    parvane_fft_forward(state->fft, state->windowed, state->estimateRe, state->estimateIm);
    float held = 0, weights = 0;
    for (int k = 1; k < frameSize / 2; ++k) {
        const float heard = state->heardRe[k] * state->heardRe[k] +
                            state->heardIm[k] * state->heardIm[k] + silentBand;
        held +=
            (state->estimateRe[k] * state->heardRe[k] + state->estimateIm[k] * state->heardIm[k]) /
            heard;
        weights += (state->estimateRe[k] * state->estimateRe[k] +
                    state->estimateIm[k] * state->estimateIm[k]) /
                   heard;
    }
    return weights > 0 ? held / weights : 0.0f;
}

/* Whether a frame the canceller has just cancelled (`heard` the microphone's energy, `left` that
 * of the canceller's output) shows it to have lost the echo (see `lostShare`), and the canceller's
 * recent record updated with the frame. */
static int lostEcho(parvane_echo_state* state, float heard, float left) {
    if (state->recovering > 0 && (++state->recovering > recoveringMost ||
                                  state->leftEnergy < recoveredLeft * state->heardEnergy))
        state->recovering = 0;
    const int audible = heard > heardFloor;
    const int leftMuch = left > lostShare * heard && state->settledLeft < lostSettled;
    const int leftSome = left > recoveringShare * heard && state->recovering > 0;
    /* The echo estimate is worked out only for a frame either rule may take; in any other, what
     * the canceller took out stands for it (with the filter in place, the two are the same). */
    float estimate = left < heard ? heard - left : 0.0f;
    if (audible && (leftMuch || leftSome)) {
        /* Eight sums side by side in one vector. */
        typedef float lanes __attribute__((vector_size(8 * sizeof(float))));
        lanes sums = {0};
        for (int i = 0; i < frameSize; i += 8) {
            lanes value;
            for (int k = 0; k < 8; ++k)
                value[k] = (float)state->notched[i + k] - (float)state->output[i + k];
            sums += value * value;
        }
        estimate = 0;
        for (int k = 0; k < 8; ++k)
            estimate += sums[k];
    }
    const float lately = estimate > state->estimateEnergy ? estimate : state->estimateEnergy;
    state->estimateEnergy += (estimate > state->estimateEnergy ? 1.0f : estimateFall) *
                             (estimate - state->estimateEnergy);
    const int taken = audible && (leftMuch || leftSome) && heard <= lostLouder * lately;
    if (!taken && audible)
        state->settledLeft +=
            settledRate * ((left < heard ? left / heard : 1.0f) - state->settledLeft);
    /* While the canceller finds a moved echo again, the rule of the echo estimate alone stands. */
    const int lost =
        taken && (state->recovering > 0 || state->lostLast || !(estimateHeld(state) >= lostHeld));
    state->lostLast = lost;
    return lost;
}

/* The gain followed (see `gainShare`) after a frame the canceller has cancelled into `output`
 * (`heard` the microphone's energy as the canceller was given it). */
static void followGain(parvane_echo_state* state, float heard, float left, int misplaced) {
    if (misplaced || state->recovering > 0 || !(heard > heardFloor) || !(left < gainLeft * heard))
        return;
    float byEstimate = 0, estimateEnergy = 0;
    for (int i = 0; i < frameSize; ++i) {
        const float estimate = (float)state->notched[i] - (float)state->output[i];
        byEstimate += (float)state->notched[i] * estimate;
        estimateEnergy += estimate * estimate;
    }
    if (!(estimateEnergy > gainEchoOnly * heard))
        return;
    state->heardByEstimate += gainRate * (byEstimate - state->heardByEstimate);
    state->estimateByEstimate += gainRate * (estimateEnergy - state->estimateByEstimate);
    if (!(state->estimateByEstimate > 0))
        return;
    float factor = state->heardByEstimate / state->estimateByEstimate;
    factor = factor < 0.5f ? 0.5f : factor > 2.0f ? 2.0f : factor;
    float gain = state->followedGain + gainRelax * (1.0f - state->followedGain);
    gain *= 1.0f + gainShare * (factor - 1.0f);
    gain = gain < gainLeast ? gainLeast : gain > gainMost ? gainMost : gain;
    state->followedGain = gain;
}

/* Cancels a complete frame into the output frame and keeps it for the replays. */
static void cancelFrame(parvane_echo_state* state) {
    state->appliedGain = state->followedGain;
    /* A frame passed on uncancelled goes through the canceller's notch all the same, so that
     * every frame reaches the equalizer with the same phase. */
    parvane_suppressor_notch(state->suppressor, state->microphone, state->notched);
    state->misplaced = 0;
    if (state->frozen) {
        state->lostLast = 0;
        memcpy(state->output, state->notched, sizeof state->output);
        memcpy(state->cancelled, state->notched, sizeof state->cancelled);
        return;
    }
    speex_echo_cancellation(state->echo, state->microphone, state->reference, state->output);
    /* A canceller that makes a frame louder (it holds a room the echo is no longer in) takes
     * nothing out of it. */
    const float heard = energy(state->microphone);
    float left = energy(state->output);
    state->misplaced = lostEcho(state, heard, left) ? 2 : left > misplacedLouder * heard ? 1 : 0;
    if (left > heard) {
        memcpy(state->output, state->notched, sizeof state->output);
        left = heard;
    }
    followGain(state, heard, left, state->misplaced);
    memcpy(state->cancelled, state->output, sizeof state->cancelled);
    state->heardEnergy += 0.5f * (heard - state->heardEnergy);
    state->leftEnergy += 0.5f * (left - state->leftEnergy);
    if (state->heard >= replays * replayEvery)
        return;
    memcpy(state->heardMicrophone[state->heard], state->microphone, sizeof state->microphone);
    memcpy(state->heardReference[state->heard], state->reference, sizeof state->reference);
    if (++state->heard % replayEvery == 0)
        replay(state);
}

/* The output frame as values, multiplied back by the gain its microphone was divided by (moving
 * from the last frame's gain to this one's over the frame). */
static void emit(parvane_echo_state* state) {
    valuesOf(state->output, state->emitted, frameSize);
    const float step = (state->appliedGain - state->outputGain) / frameSize;
    for (int i = 0; i < frameSize; ++i)
        state->emitted[i] *= state->outputGain + step * (float)(i + 1);
    state->outputGain = state->appliedGain;
}

void parvane_echo_process(void* opaque, const float* microphone, const float* reference,
                          float* output, int64_t count) {
    parvane_echo_state* state = opaque;
    if (!state) {
        if (count > 0)
            memcpy(output, microphone, (size_t)count * sizeof(float));
        return;
    }
    /* Up to the end of the frame at a time: the output gives out the frame processed last. */
    for (int64_t i = 0; i < count;) {
        const int at = (int)state->fill;
        const int part = count - i < frameSize - at ? (int)(count - i) : frameSize - at;
        memcpy(output + i, state->emitted + at, (size_t)part * sizeof(float));
        samplesOf(microphone + i, state->microphone + at, part, 1.0f / state->followedGain);
        samplesOf(reference + i, state->reference + at, part, 1.0f);
        i += part;
        state->fill += part;
        if (state->fill == frameSize) {
            cancelFrame(state);
            speex_preprocess_run(state->preprocess, state->output);
            parvane_suppressor_run(state->suppressor, state->notched, state->cancelled,
                                   state->reference, state->output, !state->frozen);
            turnDownMisplaced(state);
            emit(state);
            state->fill = 0;
        }
    }
}

void parvane_echo_learn(void* opaque, const float* microphone, const float* reference,
                        int64_t count) {
    parvane_echo_state* state = opaque;
    if (!state)
        return;
    int16_t mic[frameSize], ref[frameSize], ignored[frameSize];
    for (int64_t at = 0; at + frameSize <= count; at += frameSize) {
        samplesOf(microphone + at, mic, frameSize, 1.0f / state->followedGain);
        samplesOf(reference + at, ref, frameSize, 1.0f);
        speex_echo_cancellation(state->echo, mic, ref, ignored);
        const float heard = energy(mic), left = energy(ignored);
        state->heardEnergy += 0.5f * (heard - state->heardEnergy);
        state->leftEnergy += 0.5f * ((left < heard ? left : heard) - state->leftEnergy);
    }
}

void parvane_echo_moved(void* opaque) {
    parvane_echo_state* state = opaque;
    if (state)
        state->recovering = 1;
}

float parvane_echo_leftover(void* opaque) {
    parvane_echo_state* state = opaque;
    if (!state || state->frozen || !(state->heardEnergy > 0))
        return 0.0f;
    return state->leftEnergy / state->heardEnergy;
}

void parvane_echo_response(void* opaque, float* taps) {
    parvane_echo_state* state = opaque;
    if (!state)
        return;
    spx_int32_t size = 0;
    speex_echo_ctl(state->echo, SPEEX_ECHO_GET_IMPULSE_RESPONSE_SIZE, &size);
    if (size <= 0 || size > filterLength + frameSize)
        size = 0;
    else
        speex_echo_ctl(state->echo, SPEEX_ECHO_GET_IMPULSE_RESPONSE, state->response);
    for (int i = 0; i < size; ++i)
        taps[i] = (float)state->response[i];
    for (int i = size; i < parvane_echo_taps; ++i)
        taps[i] = 0.0f;
}
