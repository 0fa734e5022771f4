#include "audio/EchoFilter.h"

#include "audio/EchoFft.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

/* Overlap-save with blocks of B samples and transforms of 2B: partition j's spectrum X_j is the
 * transform of the reference frames t - j - 1 and t - j side by side, and its taps are the first
 * B samples of the inverse of W_j (the other half is held at zero), so the last B samples of the
 * inverse of sum_j W_j X_j are the echo estimate of frame t.
 *
 * The background adapts as a diagonal frequency-domain Kalman filter: each partition and bin
 * keeps P, the filter's uncertainty about that tap; the gain is P conj(X) / (sum_j P_j |X_j|^2 +
 * the power of what the output holds besides the echo), so a young filter (P large) takes big
 * steps, a settled one small steps, and an output loud with the near end hardly any. P shrinks
 * with every step and grows back with a share of the tap's own power, which lets the filter
 * follow a room that changes and puts the larger steps where the echo is.
 *
 * The taps are brought back to B per partition (the constraint) for the first two partitions
 * on every frame and for one other in turn; between its turns a partition's unconstrained part
 * stays small. */
enum {
    B = parvane_echo_filter_frame_size,
    N = 2 * B,
    K = parvane_echo_filter_bins,
    /* Bins as stored: a multiple of 4, so that the loops over them vectorize whole; the extra
     * bins of every spectrum stay 0. */
    KP = (K + 3) / 4 * 4,
    M = parvane_echo_filter_partitions,
};

/* The Kalman filter's constants: how fast the estimate of the output's other power follows it,
 * how much that power counts against the uncertainty, how much of a step the uncertainty loses,
 * how much of the uncertainty a frame keeps (the rest is replaced by a share of the tap's own
 * power), and the uncertainty of a filter that has learned nothing. */
static const float noiseRate = 0.5f;
static const float measurementWeight = 4.0f;
static const float updateWeight = 0.5f;
static const float transition = 0.999f;
static const float initialUncertainty = 0.5f;
/* Partitions constrained on every frame (the others take turns). */
enum { constrainedFirst = 2 };

struct parvane_echo_filter {
    parvane_fft* fft;
    /* The reference spectra, newest at `head`; partition j at (head + j) % M. */
    float xr[M][KP], xi[M][KP];
    int head;
    float previous[B];
    float wr[M][KP], wi[M][KP]; /* background */
    float fr[M][KP], fi[M][KP]; /* foreground */
    float uncertainty[M][KP];
    /* The power of what the background's output holds besides the echo it explains. */
    float noise[KP];
    /* sum_j P_j |X_j|^2: the power of the echo the filter may still be missing. */
    float missing[KP];
    int nextConstrained;
    /* The two filters' smoothed output energies and how many frames in a row one was better. */
    float foregroundEnergy, backgroundEnergy;
    int backgroundBetter, backgroundWorse;
    /* Scratch. */
    float time[N], er[KP], ei[KP], yr[KP], yi[KP], gain[KP];
};

parvane_echo_filter* parvane_echo_filter_create(void) {
    parvane_echo_filter* filter = calloc(1, sizeof(parvane_echo_filter));
    if (!filter)
        return NULL;
    filter->fft = parvane_fft_create(N);
    if (!filter->fft) {
        free(filter);
        return NULL;
    }
    parvane_echo_filter_reset(filter);
    return filter;
}

void parvane_echo_filter_destroy(parvane_echo_filter* filter) {
    if (!filter)
        return;
    parvane_fft_destroy(filter->fft);
    free(filter);
}

void parvane_echo_filter_reset(parvane_echo_filter* filter) {
    parvane_fft* fft = filter->fft;
    memset(filter, 0, sizeof(parvane_echo_filter));
    filter->fft = fft;
    for (int j = 0; j < M; ++j)
        for (int k = 0; k < K; ++k)
            filter->uncertainty[j][k] = initialUncertainty;
}

/* y += w x, bin by bin. */
static void multiplyAdd(float* restrict yr, float* restrict yi, const float* restrict wr,
                        const float* restrict wi, const float* restrict xr,
                        const float* restrict xi) {
    for (int k = 0; k < KP; ++k) {
        yr[k] += wr[k] * xr[k] - wi[k] * xi[k];
        yi[k] += wr[k] * xi[k] + wi[k] * xr[k];
    }
}

/* out += p |x|^2, bin by bin. */
static void addWeightedPower(float* restrict out, const float* restrict p, const float* restrict xr,
                             const float* restrict xi) {
    for (int k = 0; k < KP; ++k)
        out[k] += p[k] * (xr[k] * xr[k] + xi[k] * xi[k]);
}

/* The noise power's update and the gains' common factor 1 / (missing + weight x noise). */
static void commonGains(float* restrict noise, float* restrict gain, const float* restrict missing,
                        const float* restrict er, const float* restrict ei) {
    for (int k = 0; k < KP; ++k) {
        noise[k] += noiseRate * (er[k] * er[k] + ei[k] * ei[k] - noise[k]);
        gain[k] = 1.0f / (missing[k] + measurementWeight * noise[k] + 1e-12f);
    }
}

/* One partition's step: W += P conj(X) E / (sum P |X|^2 + noise), and P's update. */
static void stepPartition(float* restrict wr, float* restrict wi, float* restrict p,
                          const float* restrict gain, const float* restrict xr,
                          const float* restrict xi, const float* restrict er,
                          const float* restrict ei) {
    for (int k = 0; k < KP; ++k) {
        const float g = p[k] * gain[k];
        const float x2 = xr[k] * xr[k] + xi[k] * xi[k];
        const float r = wr[k] + g * (xr[k] * er[k] + xi[k] * ei[k]);
        const float i = wi[k] + g * (xr[k] * ei[k] - xi[k] * er[k]);
        wr[k] = r;
        wi[k] = i;
        p[k] =
            transition * p[k] * (1.0f - updateWeight * g * x2) + (1 - transition) * (r * r + i * i);
    }
}

/* The echo estimate of the current frame for the filter (ar, ai) into `estimate`. */
static void estimateFrame(parvane_echo_filter* filter, float (*ar)[KP], float (*ai)[KP],
                          float* estimate) {
    float* restrict yr = filter->yr;
    float* restrict yi = filter->yi;
    memset(yr, 0, sizeof filter->yr);
    memset(yi, 0, sizeof filter->yi);
    for (int j = 0; j < M; ++j) {
        const int slot = (filter->head + j) % M;
        multiplyAdd(yr, yi, ar[j], ai[j], filter->xr[slot], filter->xi[slot]);
    }
    parvane_fft_inverse(filter->fft, yr, yi, filter->time);
    memcpy(estimate, filter->time + B, sizeof(float) * B);
}

/* Keeps only the first B taps of a spectrum (re, im), in place. */
static void constrain(parvane_echo_filter* filter, float* re, float* im) {
    parvane_fft_inverse(filter->fft, re, im, filter->time);
    memset(filter->time + B, 0, sizeof(float) * B);
    parvane_fft_forward(filter->fft, filter->time, re, im);
}

static float energy(const float* x, int n) {
    float sum = 0;
    for (int i = 0; i < n; ++i)
        sum += x[i] * x[i];
    return sum;
}

/* One step of the background on the error `backgroundError` of this frame. */
static void adapt(parvane_echo_filter* filter, const float* backgroundError) {
    float* restrict er = filter->er;
    float* restrict ei = filter->ei;
    memset(filter->time, 0, sizeof(float) * B);
    memcpy(filter->time + B, backgroundError, sizeof(float) * B);
    parvane_fft_forward(filter->fft, filter->time, er, ei);

    float* restrict missing = filter->missing;
    memset(missing, 0, sizeof filter->missing);
    for (int j = 0; j < M; ++j) {
        const int slot = (filter->head + j) % M;
        addWeightedPower(missing, filter->uncertainty[j], filter->xr[slot], filter->xi[slot]);
    }
    commonGains(filter->noise, filter->gain, missing, er, ei);

    const int rotating = constrainedFirst + filter->nextConstrained;
    filter->nextConstrained = (filter->nextConstrained + 1) % (M - constrainedFirst);
    for (int j = 0; j < M; ++j) {
        const int slot = (filter->head + j) % M;
        stepPartition(filter->wr[j], filter->wi[j], filter->uncertainty[j], filter->gain,
                      filter->xr[slot], filter->xi[slot], er, ei);
        if (j < constrainedFirst || j == rotating)
            constrain(filter, filter->wr[j], filter->wi[j]);
    }
}

/* The two paths: the foreground takes the background's taps while the background's output is
 * clearly quieter, and a background that went astray starts again from the foreground. */
static void compare(parvane_echo_filter* filter, const float* foregroundError,
                    const float* backgroundError) {
    filter->foregroundEnergy += 0.3f * (energy(foregroundError, B) - filter->foregroundEnergy);
    filter->backgroundEnergy += 0.3f * (energy(backgroundError, B) - filter->backgroundEnergy);
    if (filter->backgroundEnergy < 0.7f * filter->foregroundEnergy) {
        filter->backgroundWorse = 0;
        if (++filter->backgroundBetter >= 2) {
            memcpy(filter->fr, filter->wr, sizeof filter->fr);
            memcpy(filter->fi, filter->wi, sizeof filter->fi);
            filter->foregroundEnergy = filter->backgroundEnergy;
            filter->backgroundBetter = 0;
        }
    } else if (filter->backgroundEnergy > 4.0f * filter->foregroundEnergy) {
        filter->backgroundBetter = 0;
        if (++filter->backgroundWorse >= 3) {
            memcpy(filter->wr, filter->fr, sizeof filter->wr);
            memcpy(filter->wi, filter->fi, sizeof filter->wi);
            filter->backgroundEnergy = filter->foregroundEnergy;
            filter->backgroundWorse = 0;
        }
    } else {
        filter->backgroundBetter = 0;
        filter->backgroundWorse = 0;
    }
}

void parvane_echo_filter_frame(parvane_echo_filter* filter, const float* microphone,
                               const float* reference, float* error, float* estimate, int learn) {
    /* The newest reference spectrum replaces the oldest. */
    filter->head = (filter->head + M - 1) % M;
    memcpy(filter->time, filter->previous, sizeof(float) * B);
    memcpy(filter->time + B, reference, sizeof(float) * B);
    parvane_fft_forward(filter->fft, filter->time, filter->xr[filter->head],
                        filter->xi[filter->head]);
    memcpy(filter->previous, reference, sizeof(float) * B);

    float foreground[B], foregroundError[B];
    estimateFrame(filter, filter->fr, filter->fi, foreground);
    for (int i = 0; i < B; ++i)
        foregroundError[i] = microphone[i] - foreground[i];
    if (error)
        memcpy(error, foregroundError, sizeof foregroundError);
    if (estimate)
        memcpy(estimate, foreground, sizeof foreground);
    if (!learn)
        return;

    float background[B], backgroundError[B];
    estimateFrame(filter, filter->wr, filter->wi, background);
    for (int i = 0; i < B; ++i)
        backgroundError[i] = microphone[i] - background[i];
    adapt(filter, backgroundError);
    compare(filter, foregroundError, backgroundError);
}

/* The taps of one filter (all partitions, M x B values) into `taps`. */
static void filterTaps(parvane_echo_filter* filter, float (*ar)[KP], float (*ai)[KP], float* taps) {
    for (int j = 0; j < M; ++j) {
        parvane_fft_inverse(filter->fft, ar[j], ai[j], filter->time);
        memcpy(taps + j * B, filter->time, sizeof(float) * B);
    }
}

static void setTaps(parvane_echo_filter* filter, float (*ar)[KP], float (*ai)[KP],
                    const float* taps) {
    for (int j = 0; j < M; ++j) {
        memcpy(filter->time, taps + j * B, sizeof(float) * B);
        memset(filter->time + B, 0, sizeof(float) * B);
        parvane_fft_forward(filter->fft, filter->time, ar[j], ai[j]);
    }
}

static void shiftTaps(parvane_echo_filter* filter, float (*ar)[KP], float (*ai)[KP], int shift) {
    float taps[M * B], moved[M * B];
    filterTaps(filter, ar, ai, taps);
    for (int n = 0; n < M * B; ++n) {
        const int from = n - shift;
        moved[n] = from >= 0 && from < M * B ? taps[from] : 0.0f;
    }
    setTaps(filter, ar, ai, moved);
}

void parvane_echo_filter_move(parvane_echo_filter* filter, int shift, const float* history) {
    if (shift != 0) {
        shiftTaps(filter, filter->wr, filter->wi, shift);
        shiftTaps(filter, filter->fr, filter->fi, shift);
        /* The uncertainties move by whole partitions, as near as they can. */
        const int partitions = (shift + (shift >= 0 ? B / 2 : -B / 2)) / B;
        if (partitions != 0) {
            float moved[M][KP];
            for (int j = 0; j < M; ++j) {
                const int from = j - partitions;
                for (int k = 0; k < KP; ++k)
                    moved[j][k] = from >= 0 && from < M ? filter->uncertainty[from][k]
                                                        : (k < K ? initialUncertainty : 0.0f);
            }
            memcpy(filter->uncertainty, moved, sizeof moved);
        }
    }
    filter->head = 0;
    for (int j = 0; j < M; ++j) {
        /* Partition j: frames M - 1 - j and M - j of the history. */
        memcpy(filter->time, history + (M - 1 - j) * B, sizeof(float) * N);
        parvane_fft_forward(filter->fft, filter->time, filter->xr[j], filter->xi[j]);
    }
    memcpy(filter->previous, history + M * B, sizeof(float) * B);
}

void parvane_echo_filter_profile(const parvane_echo_filter* filter, float* energy) {
    for (int j = 0; j < M; ++j) {
        /* Parseval over the half spectrum: the inner bins stand for two. */
        float sum = 0;
        for (int k = 0; k < K; ++k) {
            const float p =
                filter->fr[j][k] * filter->fr[j][k] + filter->fi[j][k] * filter->fi[j][k];
            sum += (k == 0 || k == K - 1) ? p : 2 * p;
        }
        energy[j] = sum / N;
    }
}

void parvane_echo_filter_taps(parvane_echo_filter* filter, float* taps) {
    filterTaps(filter, filter->fr, filter->fi, taps);
}

const float* parvane_echo_filter_missing(const parvane_echo_filter* filter) {
    return filter->missing;
}
