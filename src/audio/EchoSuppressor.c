#include "audio/EchoSuppressor.h"

#include "audio/EchoFft.h"
#include "audio/EchoLanes.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

enum {
    frameSize = parvane_suppressor_frame,
    size = 384,
    bins = size / 2 + 1,
    taps = 2 * parvane_suppressor_delay,
    farLag = 80,
    /* The reference's spectrum is worked out on every other band: a frame is shorter than half
     * the transform, so those bands are the frame's whole spectrum. */
    farSize = size / 2,
    farBins = farSize / 2 + 1,
    paddedFarBins = (farBins + 3) / 4 * 4,
    designSize = 4096,
    /* How many frames of the reference's power per band are kept, and so how late (70 ms) the
     * microphone's loudness may follow the reference's (see `envelopeRate`). */
    powerFrames = 8,
    /* The per-band loops work on four bands at a time: the arrays run on to a multiple of four,
     * the bands past the spectrum's end staying silent. */
    lanes = 4,
    paddedBins = (bins + lanes - 1) / lanes * lanes
};

/* speexdsp's notch: radius 0.982 at 16 kHz, its second pole pair's radius squared
 * radius^2 + 0.7 (1 - radius)^2. */
static const float notchRadius = 0.982f;

/* How fast the spectra follow (the share of a new frame): the microphone and what is left rise
 * at once and fall over a few frames, so a near end who starts talking is let through from his
 * first frame. */
static const float rise = 0.7f;
static const float follow = 0.3f;
/* Echo dominance: the coherence of the microphone with the canceller's echo estimate. In a band
 * the filter cancels poorly (see `poorlyCancelled`), where the estimate explains the microphone
 * the band goes down as the cube of the share it leaves unexplained, from `dominant` on; a near
 * end talking in the band leaves much of it unexplained. */
static const float dominant = 0.2f;
/* A near end who starts talking adds to what the microphone hears what the echo estimate does not
 * explain: the share of it the estimate explains falls under `talkingShare` of what it lately
 * was (a share that follows a rise at once and a fall over seconds). While it does, a band goes
 * down by echo dominance only from `dominantInDoubleTalk` on, so that the near end's own bands
 * keep more of his voice; a filter still young, which explains little all along, keeps the rule
 * at `dominant`. */
static const float typicalRise = 0.3f, typicalFall = 0.002f, talkingShare = 0.6f;
static const float dominantInDoubleTalk = 0.4f;
/* What is left that follows the echo estimate (its coherence with it, from `coherent` on) is
 * echo the filter missed: the band goes down as the square of the share that does not. */
static const float coherent = 0.3f;
/* A band of which the canceller took out all but `cancelledShare` (3 dB) holds its residue: it
 * goes down in proportion, by at most `residueFloor` (26 dB). */
static const float cancelledShare = 0.5f;
static const float residueFloor = 0.05f;
static const float gainFloor = 0.003f;
/* The echo's leak: what the canceller leaves of its echo estimate, per band. It follows the
 * leak down at once and up only while the loudspeakers alone are heard (the echo estimate
 * explains `echoOnlyShare` of what the microphone hears), so that a near end talking over the
 * echo is never taken for it; what is left goes down by `overSuppress` times the echo that
 * leaks, as a Wiener gain. A band whose leak stays above `poorlyCancelled` (13 dB) is one the
 * filter has not learned (music it has heard too little of): there the echo dominance rule
 * above takes it down as well. */
static const float leakDown = 0.3f, leakUp = 0.1f, echoOnlyShare = 0.6f, overSuppress = 2.0f;
static const float poorlyCancelled = 0.05f;
/* What the canceller leaves that follows the far end itself is echo, whether or not the filter
 * has learned the band: music that moves on to notes the filter has not heard yet leaves their
 * echo whole, and the echo estimate holds none of it. Where what is left follows the reference
 * (its coherence with the reference `farLag` samples before, where the canceller is seated ahead
 * of the echo's onset) from `farCoherent` on, the band goes down as the square of the share that
 * does not follow; a near end talking in the band follows the far end in nothing. */
static const float farCoherent = 0.55f;
/* In a diffuse room the echo of a drum's noise or a cymbal is spread over the room's whole tail,
 * and what is left of it follows no single frame of the reference: it follows the reference's
 * loudness. Per band from `lowestLoudBand` (1 kHz) up, the reference's power is summed as a room
 * holds it (each frame keeping `tailDecay` of the one before, 1.5 dB a frame: a tail of 0.4 s),
 * read as many frames late (up to `powerFrames` - 1, 70 ms) as the microphone's loudness as a
 * whole follows the reference's best (their covariance over about half a second,
 * `envelopeRate`: the seat's lead and the room's spread). Where what is left rises and falls with
 * that sum (their squared correlation over about half a second, `loudnessRate`, from
 * `loudnessFollowed` on), the echo their regression predicts is echo the filter has not learned,
 * and what is left goes down by `overSuppress` times it, as a Wiener gain; a near end talking in
 * the band rises and falls with the far end in nothing, and what he adds is more than the echo
 * predicted. A regression that makes the echo more than `loudestEcho` times (6 dB) as loud as
 * the reference in the band is no room's: the reference holds next to nothing there (what a
 * frame's edges spread of its tones elsewhere), and what is left is the near end's. Between
 * `highestHeldBand` and 1 kHz, where a voice is loudest, the rule takes too much of a near end
 * talking over music (0.8 dB off the least double-talk SI-SDR over music in diffuse rooms), and
 * the filter learns music's tones there soon enough. Over music in diffuse rooms it takes 1 to 9 dB
 * more out from 3 s on, where the filter has not yet learned the drums' high bands.
 *
 * Below `highestHeldBand` (about 300 Hz) the filter learns a diffuse room's bass notes slowly (in
 * the worst room tried, the canceller and preprocessor took 3 to 13 dB out of 125-500 Hz from 3
 * to 10 s, and what passed the suppressor below 500 Hz was 94 % of all it passed), so the rule runs
 * there too; but a band whose leftover comes to more than `nearOnset` times (3 dB over) the echo
 * the rule predicts lets it go for `heldFrames` frames (0.3 s). That is a near end starting to
 * talk, whose first syllables the regression, still fitted to the echo alone, would take for the
 * bass: without the hold the rule took up to 1.0 dB off double-talk SI-SDR over speech. Over music
 * in diffuse rooms it takes up to 2.7 dB more out from 3 to 10 s (1.3 on average). */
static const float tailDecay = 0.7f;
static const float envelopeRate = 0.02f;
static const float loudnessRate = 0.02f;
static const float loudnessFollowed = 0.3f;
static const float loudestEcho = 4.0f;
static const float nearOnset = 2.0f;
static const float heldFrames = 30.0f;
enum { lowestLoudBand = 12, highestHeldBand = 4 };

struct parvane_suppressor {
    parvane_fft* fft;
    float equalizerRe[paddedBins], equalizerIm[paddedBins];
    float notch[2];
    float left[paddedBins], estimated[paddedBins], crossRe[paddedBins], crossIm[paddedBins];
    float heard[paddedBins], echoInRe[paddedBins], echoInIm[paddedBins], leak[paddedBins];
    float overlap[size];
    float input[size], output[size];
    float leftRe[paddedBins], leftIm[paddedBins], echoRe[paddedBins], echoIm[paddedBins];
    float heardRe[paddedBins], heardIm[paddedBins], gain[paddedBins];
    /* Per band, what the echo estimate explains of the microphone; and the gains before their
     * neighbours share them, from one band below the first to one above the last. */
    float explainedBy[paddedBins];
    float unshared[paddedBins + lanes];
    parvane_fft* farFft;
    float farInput[farSize];
    float farRe[paddedFarBins], farIm[paddedFarBins];
    float residualRe[paddedFarBins], residualIm[paddedFarBins];
    /* What is left on every other band (the bands past the spectrum's end staying silent). */
    float leftEven[paddedFarBins];
    float far[paddedFarBins], residual[paddedFarBins];
    float farCrossRe[paddedFarBins], farCrossIm[paddedFarBins];
    /* The gain of every other band by how much what is left follows the reference, and of every
     * band (those between from both neighbours). */
    float farGainEven[paddedFarBins];
    float farGain[paddedBins];
    /* The reference's power per band (every other one) over the last `powerFrames` frames, the
     * newest at `powerAt`, and the microphone's and the reference's loudness as a whole (the
     * square root of their power) over those frames, with their running means, the means of
     * their products at each lag. */
    float farPowers[powerFrames][paddedFarBins];
    float farLoudness[powerFrames];
    float farLoudnessMean, heardLoudnessMean, loudnessProducts[powerFrames];
    int powerAt;
    /* Per every other band, the reference's power summed as the room holds it, and the running
     * means of it, of what is left, of their product and of their squares. */
    float tailPower[paddedFarBins];
    float tailMean[paddedFarBins], leftMean[paddedFarBins];
    float tailLeft[paddedFarBins], tailSquare[paddedFarBins], leftSquare[paddedFarBins];
    /* Per band below `highestHeldBand`, how many more frames the rule lets the band go. */
    float held[highestHeldBand];
    /* The reference's last `farLag` samples of the frame before. */
    float farTail[farLag];
    /* The share of what the microphone hears that the echo estimate has lately explained. */
    float typicalShare;
    /* The notch's output before it is rounded to samples. */
    float notched[frameSize];
};

static const double pi = 3.14159265358979323846;

/* The equalizer: the phase of the notch's poles, A(w) / |A(w)| with A(z) = 1 - 2 r z^-1 + d z^-2,
 * which the notch's 1 / A(z) turned the other way, around a delay of half its taps. Worked out
 * on a fine grid, cut to its taps under a Hann window. */
static int designEqualizer(parvane_suppressor* s) {
    parvane_fft* fine = parvane_fft_create(designSize);
    float* re = malloc(sizeof(float) * (designSize / 2 + 1));
    float* im = malloc(sizeof(float) * (designSize / 2 + 1));
    float* response = malloc(sizeof(float) * designSize);
    const int made = fine && re && im && response;
    if (made) {
        const double r = notchRadius, d = r * r + 0.7 * (1 - r) * (1 - r);
        for (int k = 0; k <= designSize / 2; ++k) {
            const double w = 2 * pi * k / designSize;
            const double ar = 1 - 2 * r * cos(w) + d * cos(2 * w);
            const double ai = 2 * r * sin(w) - d * sin(2 * w);
            const double magnitude = sqrt(ar * ar + ai * ai);
            /* The notch's zeros at DC, (1 - z^-1)^2 = -e^(-iw) 4 sin^2(w / 2), add a sample's
             * delay and turn the sign: the equalizer takes both back. */
            const double shift = -w * (parvane_suppressor_delay - 1);
            const double ur = magnitude > 0 ? -ar / magnitude : -1;
            const double ui = magnitude > 0 ? -ai / magnitude : 0;
            re[k] = (float)(ur * cos(shift) - ui * sin(shift));
            im[k] = (float)(ur * sin(shift) + ui * cos(shift));
        }
        parvane_fft_inverse(fine, re, im, response);
        memset(s->input, 0, sizeof s->input);
        for (int n = 0; n < taps; ++n)
            s->input[n] = response[n] * (float)(0.5 - 0.5 * cos(2 * pi * (n + 0.5) / taps));
        parvane_fft_forward(s->fft, s->input, s->equalizerRe, s->equalizerIm);
    }
    parvane_fft_destroy(fine);
    free(re);
    free(im);
    free(response);
    return made;
}

parvane_suppressor* parvane_suppressor_create(void) {
    parvane_suppressor* s = calloc(1, sizeof(parvane_suppressor));
    if (!s)
        return NULL;
    s->fft = parvane_fft_create(size);
    s->farFft = parvane_fft_create(farSize);
    if (!s->fft || !s->farFft || !designEqualizer(s)) {
        parvane_suppressor_destroy(s);
        return NULL;
    }
    memset(s->input, 0, sizeof s->input);
    parvane_suppressor_reset(s);
    return s;
}

void parvane_suppressor_destroy(parvane_suppressor* s) {
    if (!s)
        return;
    parvane_fft_destroy(s->fft);
    parvane_fft_destroy(s->farFft);
    free(s);
}

void parvane_suppressor_reset(parvane_suppressor* s) {
    if (!s)
        return;
    memset(s->notch, 0, sizeof s->notch);
    memset(s->left, 0, sizeof s->left);
    memset(s->estimated, 0, sizeof s->estimated);
    memset(s->crossRe, 0, sizeof s->crossRe);
    memset(s->crossIm, 0, sizeof s->crossIm);
    memset(s->heard, 0, sizeof s->heard);
    memset(s->echoInRe, 0, sizeof s->echoInRe);
    memset(s->echoInIm, 0, sizeof s->echoInIm);
    memset(s->far, 0, sizeof s->far);
    memset(s->residual, 0, sizeof s->residual);
    memset(s->farCrossRe, 0, sizeof s->farCrossRe);
    memset(s->farCrossIm, 0, sizeof s->farCrossIm);
    memset(s->farTail, 0, sizeof s->farTail);
    memset(s->farPowers, 0, sizeof s->farPowers);
    memset(s->farLoudness, 0, sizeof s->farLoudness);
    memset(s->loudnessProducts, 0, sizeof s->loudnessProducts);
    s->farLoudnessMean = 0;
    s->heardLoudnessMean = 0;
    s->powerAt = 0;
    memset(s->tailPower, 0, sizeof s->tailPower);
    memset(s->tailMean, 0, sizeof s->tailMean);
    memset(s->leftMean, 0, sizeof s->leftMean);
    memset(s->tailLeft, 0, sizeof s->tailLeft);
    memset(s->held, 0, sizeof s->held);
    memset(s->tailSquare, 0, sizeof s->tailSquare);
    memset(s->leftSquare, 0, sizeof s->leftSquare);
    s->typicalShare = 0;
    for (int k = 0; k < paddedBins; ++k)
        s->farGain[k] = 1.0f;
    for (int k = 0; k < paddedBins; ++k)
        s->leak[k] = 1.0f;
    memset(s->overlap, 0, sizeof s->overlap);
}

static void samplesOf(const float* values, int16_t* frame);

void parvane_suppressor_notch(parvane_suppressor* s, const int16_t* in, int16_t* out) {
    const float r = notchRadius, d = r * r + 0.7f * (1 - r) * (1 - r);
    float m0 = s->notch[0], m1 = s->notch[1];
    for (int i = 0; i < frameSize; ++i) {
        const float x = in[i];
        const float v = m0 + x;
        m0 = m1 + 2 * (-x + r * v);
        m1 = x - d * v;
        s->notched[i] = r * v;
    }
    s->notch[0] = m0;
    s->notch[1] = m1;
    samplesOf(s->notched, out);
}

/* Four bands at a time, as a vector the compiler keeps in one register: each lane goes through
 * the same operations in the same order as one band would alone, so the results are the same to
 * the bit; a choice between two values is a mask, both having been worked out. */
typedef parvane_lanes bands;
typedef parvane_lane_masks choice;

/* |conj(a) b|^2 / (|a|^2 |b|^2) from the smoothed spectra: 0 ... 1. */
static inline bands coherence(bands cross, bands energies) {
    return parvane_lanes_pick(
        energies > parvane_lanes_all(0.0f),
        parvane_lanes_pick(cross < energies, cross / energies, parvane_lanes_all(1.0f)),
        parvane_lanes_all(0.0f));
}

/* The smoothed value followed by a share of the new one. */
static inline bands smooth(bands smoothed, bands value, bands share) {
    return smoothed + share * (value - smoothed);
}

/* The gain of each band from the spectra of the microphone, of what is left, of the canceller's
 * echo estimate and of the reference. */
static inline __attribute__((always_inline)) void updateGains(parvane_suppressor* s) {
    const bands zero = parvane_lanes_all(0.0f), one = parvane_lanes_all(1.0f);
    for (int k = 0; k < paddedBins; k += lanes) {
        const bands lr = parvane_lanes_load(s->leftRe + k), li = parvane_lanes_load(s->leftIm + k);
        const bands er = parvane_lanes_load(s->echoRe + k), ei = parvane_lanes_load(s->echoIm + k);
        const bands hr = parvane_lanes_load(s->heardRe + k),
                    hi = parvane_lanes_load(s->heardIm + k);
        const bands left = lr * lr + li * li, echo = er * er + ei * ei, heard = hr * hr + hi * hi;
        const bands leftBefore = parvane_lanes_load(s->left + k),
                    heardBefore = parvane_lanes_load(s->heard + k);
        parvane_lanes_store(s->left + k,
                            smooth(leftBefore, left,
                                   parvane_lanes_pick(left > leftBefore, parvane_lanes_all(rise),
                                                      parvane_lanes_all(follow))));
        parvane_lanes_store(s->heard + k,
                            smooth(heardBefore, heard,
                                   parvane_lanes_pick(heard > heardBefore, parvane_lanes_all(rise),
                                                      parvane_lanes_all(follow))));
        const bands estimated =
            smooth(parvane_lanes_load(s->estimated + k), echo, parvane_lanes_all(follow));
        parvane_lanes_store(s->estimated + k, estimated);
        /* conj(echo) x left, conj(echo) x heard */
        parvane_lanes_store(s->crossRe + k, smooth(parvane_lanes_load(s->crossRe + k),
                                                   er * lr + ei * li, parvane_lanes_all(follow)));
        parvane_lanes_store(s->crossIm + k, smooth(parvane_lanes_load(s->crossIm + k),
                                                   er * li - ei * lr, parvane_lanes_all(follow)));
        const bands echoInRe = smooth(parvane_lanes_load(s->echoInRe + k), er * hr + ei * hi,
                                      parvane_lanes_all(follow));
        const bands echoInIm = smooth(parvane_lanes_load(s->echoInIm + k), er * hi - ei * hr,
                                      parvane_lanes_all(follow));
        parvane_lanes_store(s->echoInRe + k, echoInRe);
        parvane_lanes_store(s->echoInIm + k, echoInIm);
        parvane_lanes_store(
            s->explainedBy + k,
            parvane_lanes_pick(estimated > zero,
                               (echoInRe * echoInRe + echoInIm * echoInIm) / estimated, zero));
    }
    /* What the canceller left (heard - echo) against the reference, conj(far) x residual, on
     * every other band. */
    for (int j = 0; j < farBins; ++j) {
        s->residualRe[j] = s->heardRe[2 * j] - s->echoRe[2 * j];
        s->residualIm[j] = s->heardIm[2 * j] - s->echoIm[2 * j];
        s->leftEven[j] = s->left[2 * j];
    }
    /* The reference's power per band, and the lag at which the microphone's loudness as a whole
     * follows the reference's best. */
    float* powers = s->farPowers[s->powerAt];
    float farLoudness = 0, heardLoudness = 0;
    for (int j = 0; j < farBins; ++j) {
        powers[j] = s->farRe[j] * s->farRe[j] + s->farIm[j] * s->farIm[j];
        farLoudness += powers[j];
        heardLoudness +=
            s->heardRe[2 * j] * s->heardRe[2 * j] + s->heardIm[2 * j] * s->heardIm[2 * j];
    }
    farLoudness = sqrtf(farLoudness);
    heardLoudness = sqrtf(heardLoudness);
    s->farLoudness[s->powerAt] = farLoudness;
    s->farLoudnessMean += envelopeRate * (farLoudness - s->farLoudnessMean);
    s->heardLoudnessMean += envelopeRate * (heardLoudness - s->heardLoudnessMean);
    float best = 0;
    int lagNow = 0;
    for (int lag = 0; lag < powerFrames; ++lag) {
        const float product =
            s->farLoudness[(s->powerAt + powerFrames - lag) & (powerFrames - 1)] * heardLoudness;
        s->loudnessProducts[lag] += envelopeRate * (product - s->loudnessProducts[lag]);
        const float covariance =
            s->loudnessProducts[lag] - s->farLoudnessMean * s->heardLoudnessMean;
        if (covariance > best) {
            best = covariance;
            lagNow = lag;
        }
    }
    const float* lagged = s->farPowers[(s->powerAt + powerFrames - lagNow) & (powerFrames - 1)];
    s->powerAt = (s->powerAt + 1) & (powerFrames - 1);
    for (int j = 0; j < paddedFarBins; j += lanes) {
        const bands xr = parvane_lanes_load(s->farRe + j), xi = parvane_lanes_load(s->farIm + j);
        const bands rr = parvane_lanes_load(s->residualRe + j),
                    ri = parvane_lanes_load(s->residualIm + j);
        const bands far =
            smooth(parvane_lanes_load(s->far + j), xr * xr + xi * xi, parvane_lanes_all(follow));
        const bands residual = smooth(parvane_lanes_load(s->residual + j), rr * rr + ri * ri,
                                      parvane_lanes_all(follow));
        const bands crossRe = smooth(parvane_lanes_load(s->farCrossRe + j), xr * rr + xi * ri,
                                     parvane_lanes_all(follow));
        const bands crossIm = smooth(parvane_lanes_load(s->farCrossIm + j), xr * ri - xi * rr,
                                     parvane_lanes_all(follow));
        parvane_lanes_store(s->far + j, far);
        parvane_lanes_store(s->residual + j, residual);
        parvane_lanes_store(s->farCrossRe + j, crossRe);
        parvane_lanes_store(s->farCrossIm + j, crossIm);
        const bands following = coherence(crossRe * crossRe + crossIm * crossIm, far * residual);
        const bands unfollowed = (one - following) / parvane_lanes_all(1 - farCoherent);
        const bands followGain = parvane_lanes_pick(following > parvane_lanes_all(farCoherent),
                                                    unfollowed * unfollowed, one);
        parvane_lanes_store(s->farGainEven + j, followGain);
        if (j >= highestHeldBand && j < lowestLoudBand)
            continue;
        /* What is left against the reference's power as the room holds it. */
        const bands tail = parvane_lanes_all(tailDecay) * parvane_lanes_load(s->tailPower + j) +
                           parvane_lanes_all(1 - tailDecay) * parvane_lanes_load(lagged + j);
        parvane_lanes_store(s->tailPower + j, tail);
        const bands left = parvane_lanes_load(s->leftEven + j);
        const bands rate = parvane_lanes_all(loudnessRate);
        const bands tailMean = smooth(parvane_lanes_load(s->tailMean + j), tail, rate);
        const bands leftMean = smooth(parvane_lanes_load(s->leftMean + j), left, rate);
        const bands tailLeft = smooth(parvane_lanes_load(s->tailLeft + j), tail * left, rate);
        const bands tailSquare = smooth(parvane_lanes_load(s->tailSquare + j), tail * tail, rate);
        const bands leftSquare = smooth(parvane_lanes_load(s->leftSquare + j), left * left, rate);
        parvane_lanes_store(s->tailMean + j, tailMean);
        parvane_lanes_store(s->leftMean + j, leftMean);
        parvane_lanes_store(s->tailLeft + j, tailLeft);
        parvane_lanes_store(s->tailSquare + j, tailSquare);
        parvane_lanes_store(s->leftSquare + j, leftSquare);
        const bands covariance = tailLeft - tailMean * leftMean;
        const bands tailVariance = tailSquare - tailMean * tailMean;
        const bands leftVariance = leftSquare - leftMean * leftMean;
        const bands slope = covariance / tailVariance;
        const choice rises = (covariance > zero) & (tailVariance > zero) & (leftVariance > zero) &
                             (left > zero) & (slope < parvane_lanes_all(loudestEcho));
        const bands together = covariance * slope / leftVariance;
        const bands loudGain = one - parvane_lanes_all(overSuppress) * slope * tail / left;
        const bands bounded = parvane_lanes_pick(loudGain < zero, zero, loudGain);
        choice free = rises;
        if (j < highestHeldBand) {
            const bands before = parvane_lanes_load(s->held + j);
            const bands after =
                parvane_lanes_pick(rises & (left > parvane_lanes_all(nearOnset) * slope * tail),
                                   parvane_lanes_all(heldFrames),
                                   parvane_lanes_pick(before > zero, before - one, zero));
            parvane_lanes_store(s->held + j, after);
            free = rises & (after <= zero);
        }
        parvane_lanes_store(
            s->farGainEven + j,
            parvane_lanes_pick(free & (together > parvane_lanes_all(loudnessFollowed)) &
                                   (bounded < followGain),
                               bounded, followGain));
    }
    for (int j = 0; j + 1 < farBins; ++j) {
        const float below = s->farGainEven[j], above = s->farGainEven[j + 1];
        s->farGain[2 * j] = below;
        s->farGain[2 * j + 1] = below < above ? below : above;
    }
    s->farGain[bins - 1] = s->farGainEven[farBins - 1];
    /* The sums over the bands add them one by one, in order. */
    float explained = 0, heardTotal = 0;
    for (int k = 0; k < bins; ++k) {
        heardTotal += s->heard[k];
        explained += s->explainedBy[k];
    }
    /* The loudspeakers alone: the echo estimate explains most of what the microphone hears. */
    const int echoOnly = heardTotal > 0 && explained > echoOnlyShare * heardTotal;
    const choice learning = {-echoOnly, -echoOnly, -echoOnly, -echoOnly};
    const float share = heardTotal > 0 ? explained / heardTotal : s->typicalShare;
    s->typicalShare +=
        (share > s->typicalShare ? typicalRise : typicalFall) * (share - s->typicalShare);
    const float dominantNow =
        share < talkingShare * s->typicalShare ? dominantInDoubleTalk : dominant;
    for (int k = 0; k < paddedBins; k += lanes) {
        const bands left = parvane_lanes_load(s->left + k),
                    estimated = parvane_lanes_load(s->estimated + k);
        const bands heard = parvane_lanes_load(s->heard + k);
        bands gain = one;
        /* A band the canceller leaves more of than it estimates holds no echo to speak of. */
        const choice estimates = estimated > zero;
        const bands ratio = left / estimated;
        const bands leak = parvane_lanes_pick(ratio < one, ratio, one);
        bands learned = parvane_lanes_load(s->leak + k);
        const bands followed = parvane_lanes_pick(
            leak < learned, learned + parvane_lanes_all(leakDown) * (leak - learned),
            parvane_lanes_pick(learning, learned + parvane_lanes_all(leakUp) * (leak - learned),
                               learned));
        learned = parvane_lanes_pick(estimates, followed, learned);
        parvane_lanes_store(s->leak + k, learned);
        const bands g = one - parvane_lanes_all(overSuppress) * learned * estimated / left;
        gain = parvane_lanes_pick(estimates & (left > zero), parvane_lanes_pick(g < zero, zero, g),
                                  gain);
        const bands echoInRe = parvane_lanes_load(s->echoInRe + k),
                    echoInIm = parvane_lanes_load(s->echoInIm + k);
        const bands dominance =
            coherence(echoInRe * echoInRe + echoInIm * echoInIm, heard * estimated);
        const bands unexplained = (one - dominance) / parvane_lanes_all(1 - dominantNow);
        const bands cube = unexplained * unexplained * unexplained;
        gain = parvane_lanes_pick((learned > parvane_lanes_all(poorlyCancelled)) &
                                      (dominance > parvane_lanes_all(dominantNow)) & (cube < gain),
                                  cube, gain);
        const bands crossRe = parvane_lanes_load(s->crossRe + k),
                    crossIm = parvane_lanes_load(s->crossIm + k);
        const bands following = coherence(crossRe * crossRe + crossIm * crossIm, left * estimated);
        const bands unfollowed = (one - following) / parvane_lanes_all(1 - coherent);
        const bands square = unfollowed * unfollowed;
        gain = parvane_lanes_pick((following > parvane_lanes_all(coherent)) & (square < gain),
                                  square, gain);
        const bands farGain = parvane_lanes_load(s->farGain + k);
        gain = parvane_lanes_pick(farGain < gain, farGain, gain);
        const bands total = left + estimated;
        const bands share = parvane_lanes_pick(total > zero, left / total, one);
        const bands residue = share / parvane_lanes_all(cancelledShare);
        const bands bounded = parvane_lanes_pick(residue < parvane_lanes_all(residueFloor),
                                                 parvane_lanes_all(residueFloor), residue);
        gain = parvane_lanes_pick((share < parvane_lanes_all(cancelledShare)) & (bounded < gain),
                                  bounded, gain);
        parvane_lanes_store(s->unshared + 1 + k,
                            parvane_lanes_pick(gain < parvane_lanes_all(gainFloor),
                                               parvane_lanes_all(gainFloor), gain));
    }
    /* Neighbouring bands share their gains, so that the gains' response stays short. */
    s->unshared[0] = s->unshared[1];
    s->unshared[bins + 1] = s->unshared[bins];
    for (int k = 0; k < paddedBins; k += lanes)
        parvane_lanes_store(s->gain + k,
                            parvane_lanes_all(0.25f) * parvane_lanes_load(s->unshared + k) +
                                parvane_lanes_all(0.5f) * parvane_lanes_load(s->unshared + k + 1) +
                                parvane_lanes_all(0.25f) * parvane_lanes_load(s->unshared + k + 2));
}

_Static_assert(frameSize % lanes == 0 && size % lanes == 0, "frames of whole vectors");
_Static_assert((powerFrames & (powerFrames - 1)) == 0, "a ring of frames addressed by a mask");
_Static_assert(highestHeldBand % lanes == 0 && highestHeldBand <= lowestLoudBand,
               "held bands of whole vectors, below those the rule always runs in");

static void valuesOf(const int16_t* frame, float* values) {
    for (int i = 0; i < frameSize; i += lanes)
        parvane_lanes_store(values + i, parvane_lanes_widen(frame + i));
}

/* The frame's samples from values clipped to a sample's range and rounded to the nearest whole
 * number, ties to even (as lrintf rounds them, without a call into the maths library per
 * sample): adding 1.5 * 2^23 leaves no fraction in a float, so taking it away again leaves the
 * value rounded. */
static void samplesOf(const float* values, int16_t* frame) {
    const bands shift = parvane_lanes_all(12582912.0f);
    for (int i = 0; i < frameSize; i += lanes) {
        const bands y = parvane_lanes_load(values + i);
        const bands below =
            parvane_lanes_pick(y > parvane_lanes_all(32767.0f), parvane_lanes_all(32767.0f), y);
        const bands clipped = parvane_lanes_pick(y < parvane_lanes_all(-32768.0f),
                                                 parvane_lanes_all(-32768.0f), below);
        parvane_lanes_narrow(
            frame + i, __builtin_convertvector((clipped + shift) - shift, parvane_lane_masks));
    }
}

static inline __attribute__((always_inline)) void run(parvane_suppressor* s, const int16_t* notched,
                                                      const int16_t* cancelled,
                                                      const int16_t* reference, int16_t* frame,
                                                      int suppress) {
    /* Only the frame's samples are written here: the rest of the block stays silent. */
    valuesOf(frame, s->input);
    parvane_fft_forward(s->fft, s->input, s->leftRe, s->leftIm);
    if (suppress) {
        for (int i = 0; i < frameSize; i += lanes)
            parvane_lanes_store(s->input + i, parvane_lanes_widen(notched + i) -
                                                  parvane_lanes_widen(cancelled + i));
        parvane_fft_forward(s->fft, s->input, s->echoRe, s->echoIm);
        valuesOf(notched, s->input);
        parvane_fft_forward(s->fft, s->input, s->heardRe, s->heardIm);
        for (int i = 0; i < farLag; ++i)
            s->farInput[i] = s->farTail[i];
        for (int i = farLag; i < frameSize; ++i)
            s->farInput[i] = reference[i - farLag];
        parvane_fft_forward(s->farFft, s->farInput, s->farRe, s->farIm);
        updateGains(s);
    } else {
        for (int k = 0; k < paddedBins; ++k)
            s->gain[k] = 1.0f;
    }
    for (int k = 0; k < paddedBins; k += lanes) {
        const bands g = parvane_lanes_load(s->gain + k);
        const bands lr = parvane_lanes_load(s->leftRe + k) * g,
                    li = parvane_lanes_load(s->leftIm + k) * g;
        const bands qr = parvane_lanes_load(s->equalizerRe + k),
                    qi = parvane_lanes_load(s->equalizerIm + k);
        parvane_lanes_store(s->leftRe + k, lr * qr - li * qi);
        parvane_lanes_store(s->leftIm + k, lr * qi + li * qr);
    }
    for (int i = 0; i < farLag; ++i)
        s->farTail[i] = reference[frameSize - farLag + i];
    parvane_fft_inverse(s->fft, s->leftRe, s->leftIm, s->output);
    for (int i = 0; i < size; i += lanes)
        parvane_lanes_store(s->overlap + i,
                            parvane_lanes_load(s->overlap + i) + parvane_lanes_load(s->output + i));
    samplesOf(s->overlap, frame);
    memmove(s->overlap, s->overlap + frameSize, sizeof(float) * (size - frameSize));
    memset(s->overlap + size - frameSize, 0, sizeof(float) * frameSize);
}

/* The same compiled once more for processors with AVX2 (where the steps take three registers and
 * need no copies between them), without fused multiply-adds, so every product and sum is rounded
 * as in the SSE2 one: the same samples. */
__attribute__((target("avx2"))) static void runWide(parvane_suppressor* s, const int16_t* notched,
                                                    const int16_t* cancelled,
                                                    const int16_t* reference, int16_t* frame,
                                                    int suppress) {
    run(s, notched, cancelled, reference, frame, suppress);
}

void parvane_suppressor_run(parvane_suppressor* s, const int16_t* notched, const int16_t* cancelled,
                            const int16_t* reference, int16_t* frame, int suppress) {
    if (__builtin_cpu_supports("avx2"))
        runWide(s, notched, cancelled, reference, frame, suppress);
    else
        run(s, notched, cancelled, reference, frame, suppress);
}
