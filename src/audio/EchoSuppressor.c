#include "audio/EchoSuppressor.h"

#include "audio/EchoFft.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

enum {
    frameSize = parvane_suppressor_frame,
    size = 384,
    bins = size / 2 + 1,
    taps = 2 * parvane_suppressor_delay,
    designSize = 4096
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

struct parvane_suppressor {
    parvane_fft* fft;
    float equalizerRe[bins], equalizerIm[bins];
    float notch[2];
    float left[bins], estimated[bins], crossRe[bins], crossIm[bins];
    float heard[bins], echoInRe[bins], echoInIm[bins], leak[bins];
    float overlap[size];
    float input[size], output[size];
    float leftRe[bins], leftIm[bins], echoRe[bins], echoIm[bins], gain[bins];
    float heardRe[bins], heardIm[bins];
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
    if (!s->fft || !designEqualizer(s)) {
        parvane_suppressor_destroy(s);
        return NULL;
    }
    parvane_suppressor_reset(s);
    return s;
}

void parvane_suppressor_destroy(parvane_suppressor* s) {
    if (!s)
        return;
    parvane_fft_destroy(s->fft);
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
    for (int k = 0; k < bins; ++k)
        s->leak[k] = 1.0f;
    memset(s->overlap, 0, sizeof s->overlap);
}

void parvane_suppressor_notch(parvane_suppressor* s, const int16_t* in, int16_t* out) {
    const float r = notchRadius, d = r * r + 0.7f * (1 - r) * (1 - r);
    float m0 = s->notch[0], m1 = s->notch[1];
    for (int i = 0; i < frameSize; ++i) {
        const float x = in[i];
        const float v = m0 + x;
        m0 = m1 + 2 * (-x + r * v);
        m1 = x - d * v;
        const float y = r * v;
        out[i] = (int16_t)lrintf(y < -32768.0f ? -32768.0f : y > 32767.0f ? 32767.0f : y);
    }
    s->notch[0] = m0;
    s->notch[1] = m1;
}

/* |conj(a) b|^2 / (|a|^2 |b|^2) from the smoothed spectra: 0 ... 1. */
static float coherence(float cross, float energies) {
    if (!(energies > 0))
        return 0.0f;
    return cross < energies ? cross / energies : 1.0f;
}

static void smooth(float* smoothed, float value, float share) {
    *smoothed += share * (value - *smoothed);
}

/* The gain of each band from the spectra of the microphone, of what is left and of the
 * canceller's echo estimate. */
static void updateGains(parvane_suppressor* s) {
    float explained = 0, heardTotal = 0;
    for (int k = 0; k < bins; ++k) {
        const float lr = s->leftRe[k], li = s->leftIm[k];
        const float er = s->echoRe[k], ei = s->echoIm[k];
        const float hr = s->heardRe[k], hi = s->heardIm[k];
        const float left = lr * lr + li * li, echo = er * er + ei * ei, heard = hr * hr + hi * hi;
        smooth(&s->left[k], left, left > s->left[k] ? rise : follow);
        smooth(&s->heard[k], heard, heard > s->heard[k] ? rise : follow);
        smooth(&s->estimated[k], echo, follow);
        /* conj(echo) x left, conj(echo) x heard */
        smooth(&s->crossRe[k], er * lr + ei * li, follow);
        smooth(&s->crossIm[k], er * li - ei * lr, follow);
        smooth(&s->echoInRe[k], er * hr + ei * hi, follow);
        smooth(&s->echoInIm[k], er * hi - ei * hr, follow);
        heardTotal += s->heard[k];
        if (s->estimated[k] > 0)
            explained += (s->echoInRe[k] * s->echoInRe[k] + s->echoInIm[k] * s->echoInIm[k]) /
                         s->estimated[k];
    }
    /* The loudspeakers alone: the echo estimate explains most of what the microphone hears. */
    const int echoOnly = heardTotal > 0 && explained > echoOnlyShare * heardTotal;
    for (int k = 0; k < bins; ++k) {
        float gain = 1.0f;
        if (s->estimated[k] > 0) {
            /* A band the canceller leaves more of than it estimates holds no echo to speak of. */
            const float ratio = s->left[k] / s->estimated[k];
            const float leak = ratio < 1 ? ratio : 1.0f;
            if (leak < s->leak[k])
                s->leak[k] += leakDown * (leak - s->leak[k]);
            else if (echoOnly)
                s->leak[k] += leakUp * (leak - s->leak[k]);
            if (s->left[k] > 0) {
                const float g = 1 - overSuppress * s->leak[k] * s->estimated[k] / s->left[k];
                gain = g < 0 ? 0 : g;
            }
        }
        if (s->leak[k] > poorlyCancelled) {
            const float dominance =
                coherence(s->echoInRe[k] * s->echoInRe[k] + s->echoInIm[k] * s->echoInIm[k],
                          s->heard[k] * s->estimated[k]);
            if (dominance > dominant) {
                const float free = (1 - dominance) / (1 - dominant);
                if (free * free * free < gain)
                    gain = free * free * free;
            }
        }
        const float following =
            coherence(s->crossRe[k] * s->crossRe[k] + s->crossIm[k] * s->crossIm[k],
                      s->left[k] * s->estimated[k]);
        if (following > coherent) {
            const float free = (1 - following) / (1 - coherent);
            if (free * free < gain)
                gain = free * free;
        }
        const float total = s->left[k] + s->estimated[k];
        const float share = total > 0 ? s->left[k] / total : 1.0f;
        if (share < cancelledShare) {
            const float residue = share / cancelledShare;
            const float bounded = residue < residueFloor ? residueFloor : residue;
            if (bounded < gain)
                gain = bounded;
        }
        s->gain[k] = gain < gainFloor ? gainFloor : gain;
    }
    /* Neighbouring bands share their gains, so that the gains' response stays short. */
    float before = s->gain[0];
    for (int k = 0; k < bins; ++k) {
        const float here = s->gain[k], after = k + 1 < bins ? s->gain[k + 1] : here;
        s->gain[k] = 0.25f * before + 0.5f * here + 0.25f * after;
        before = here;
    }
}

void parvane_suppressor_run(parvane_suppressor* s, const int16_t* notched, const int16_t* cancelled,
                            int16_t* frame, int suppress) {
    memset(s->input, 0, sizeof s->input);
    for (int i = 0; i < frameSize; ++i)
        s->input[i] = frame[i];
    parvane_fft_forward(s->fft, s->input, s->leftRe, s->leftIm);
    if (suppress) {
        for (int i = 0; i < frameSize; ++i)
            s->input[i] = (float)notched[i] - (float)cancelled[i];
        parvane_fft_forward(s->fft, s->input, s->echoRe, s->echoIm);
        for (int i = 0; i < frameSize; ++i)
            s->input[i] = notched[i];
        parvane_fft_forward(s->fft, s->input, s->heardRe, s->heardIm);
        updateGains(s);
    } else {
        for (int k = 0; k < bins; ++k)
            s->gain[k] = 1.0f;
    }
    for (int k = 0; k < bins; ++k) {
        const float g = s->gain[k];
        const float lr = s->leftRe[k] * g, li = s->leftIm[k] * g;
        s->leftRe[k] = lr * s->equalizerRe[k] - li * s->equalizerIm[k];
        s->leftIm[k] = lr * s->equalizerIm[k] + li * s->equalizerRe[k];
    }
    parvane_fft_inverse(s->fft, s->leftRe, s->leftIm, s->output);
    for (int i = 0; i < size; ++i)
        s->overlap[i] += s->output[i];
    for (int i = 0; i < frameSize; ++i) {
        const float y = s->overlap[i];
        frame[i] = (int16_t)lrintf(y < -32768.0f ? -32768.0f : y > 32767.0f ? 32767.0f : y);
    }
    memmove(s->overlap, s->overlap + frameSize, sizeof(float) * (size - frameSize));
    memset(s->overlap + size - frameSize, 0, sizeof(float) * frameSize);
}
