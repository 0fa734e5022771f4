#include "audio/EchoSuppressor.h"

#include "audio/EchoFft.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

/* Weighted overlap-add: each frame and the one before it, under a sine window (its square and
 * the square of its other half add up to 1), transformed, weighed bin by bin, transformed back,
 * windowed again and added to the second half of the window before it. The gain of a bin is a
 * Wiener gain against the echo and the noise with the speech's share smoothed from the frame
 * before (decision-directed), so that a gain does not flutter from frame to frame; a bin is
 * never taken below the floors: 10 dB under its noise, 40 dB under its echo. */
enum {
    B = parvane_echo_suppressor_frame_size,
    N = 2 * B,
    K = B + 1,
};

/* Power floors under the noise and under the echo, and the weight of the frame before in the
 * speech's share. */
static const float noiseFloor = 0.1f;
static const float echoFloor = 1e-4f;
static const float smoothing = 0.9f;
/* The noise estimate follows frames within `noiseSpan` of it at `noiseRate`, rises by
 * `noiseRise` a frame through louder ones, and is taken `noiseBias` times (the mean of the frames
 * it follows lies below the noise's own). */
static const float noiseSpan = 3.0f;
static const float noiseRate = 0.05f;
static const float noiseRise = 1.001f;
static const float noiseBias = 1.15f;

struct parvane_echo_suppressor {
    parvane_fft* fft;
    float window[N];
    float previous[B];
    float overlap[B];
    /* The echo left in the frame before, as the caller gave it. */
    float previousEcho[K];
    float noise[K];
    int frames;
    float previousGain[K], previousInterference[K], previousPower[K];
    /* Scratch. */
    float time[N], re[K], im[K];
};

static const double pi = 3.14159265358979323846;

parvane_echo_suppressor* parvane_echo_suppressor_create(void) {
    parvane_echo_suppressor* s = calloc(1, sizeof(parvane_echo_suppressor));
    if (!s)
        return NULL;
    s->fft = parvane_fft_create(N);
    if (!s->fft) {
        free(s);
        return NULL;
    }
    for (int n = 0; n < N; ++n)
        s->window[n] = (float)sin(pi * (n + 0.5) / N);
    for (int k = 0; k < K; ++k) {
        s->previousGain[k] = 1.0f;
        s->previousInterference[k] = 1.0f;
    }
    return s;
}

void parvane_echo_suppressor_destroy(parvane_echo_suppressor* s) {
    if (!s)
        return;
    parvane_fft_destroy(s->fft);
    free(s);
}

void parvane_echo_suppressor_frame(parvane_echo_suppressor* s, const float* frame,
                                   const float* echo, float* out) {
    for (int n = 0; n < B; ++n) {
        s->time[n] = s->previous[n] * s->window[n];
        s->time[B + n] = frame[n] * s->window[B + n];
    }
    memcpy(s->previous, frame, sizeof s->previous);
    parvane_fft_forward(s->fft, s->time, s->re, s->im);

    const int first = s->frames++ == 0;
    for (int k = 0; k < K; ++k) {
        const float power = s->re[k] * s->re[k] + s->im[k] * s->im[k];
        /* The window spans this frame and the one before. */
        float residual = 0;
        if (echo) {
            residual = 0.5f * (echo[k] + s->previousEcho[k]);
            s->previousEcho[k] = echo[k];
        } else {
            s->previousEcho[k] = 0;
        }
        /* The noise is the mean power of the frames that hold nothing louder than it; it creeps
         * up through louder ones, so that it follows a noise that grows. */
        if (first)
            s->noise[k] = power;
        else if (power < noiseSpan * s->noise[k])
            s->noise[k] += noiseRate * (power - s->noise[k]);
        else
            s->noise[k] *= noiseRise;
        const float noise = noiseBias * s->noise[k];
        const float interference = residual + noise + 1e-12f;
        const float posterior = power / interference;
        const float prior = smoothing * s->previousGain[k] * s->previousGain[k] *
                                s->previousPower[k] / s->previousInterference[k] +
                            (1 - smoothing) * fmaxf(posterior - 1.0f, 0.0f);
        float gain = prior / (1.0f + prior);
        /* A steady echo is part of the floor the noise follows; as far as the echo explains
         * the floor, it may go down to the echo's floor. */
        const float floor =
            (noiseFloor * fmaxf(noise - residual, 0.0f) + echoFloor * residual) / interference;
        gain = fmaxf(gain, sqrtf(floor));
        s->previousGain[k] = gain;
        s->previousPower[k] = power;
        s->previousInterference[k] = interference;
        s->re[k] *= gain;
        s->im[k] *= gain;
    }
    parvane_fft_inverse(s->fft, s->re, s->im, s->time);
    for (int n = 0; n < B; ++n) {
        out[n] = s->overlap[n] + s->time[n] * s->window[n];
        s->overlap[n] = s->time[B + n] * s->window[B + n];
    }
}
