#include "audio/EchoFft.h"

#include "audio/EchoButterflies.h"
#include "audio/EchoLanes.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

/* A real transform of n samples is a complex one of n / 2 points (the even samples as real
 * parts, the odd ones as imaginary parts) followed by a separation of the two halves. The
 * complex transform is a self-sorting (Stockham) decimation in frequency: each stage of radix p
 * turns p interleaved sequences of length m into p sequences of length m / p, reading from one
 * buffer and writing to the other, so no bit reversal is needed. */

enum { maximumStages = 32 };

struct parvane_fft {
    int n;    /* real samples */
    int half; /* complex points */
    int stages;
    int radix[maximumStages];
    /* Per stage, for each j < m and t = 1 ... p - 1: e^(-2 pi i j t / length). */
    complex_value* twiddles[maximumStages];
    /* The same as the vectors' butterflies multiply by them, made once: in the first stage, at
     * j the twiddles of j and j + 1 (whose butterflies go together there), in later ones those
     * of j twice. */
    twiddle_pair* vectors[maximumStages];
    /* e^(-2 pi i k / n) for k = 0 ... half: the separation of the real transform; and the same
     * as separate real and imaginary parts, for the separation four bins at a time. */
    complex_value* separation;
    float* separationRe;
    float* separationIm;
    complex_value* buffers[2];
};

static const double pi = 3.14159265358979323846;

parvane_fft* parvane_fft_create(int n) {
    if (n < 2 || n % 2 != 0)
        return NULL;
    parvane_fft* plan = calloc(1, sizeof(parvane_fft));
    if (!plan)
        return NULL;
    plan->n = n;
    plan->half = n / 2;
    int rest = plan->half;
    while (rest > 1) {
        int p = rest % 4 == 0 ? 4 : rest % 2 == 0 ? 2 : rest % 3 == 0 ? 3 : rest % 5 == 0 ? 5 : 0;
        if (p == 0 || plan->stages == maximumStages) {
            parvane_fft_destroy(plan);
            return NULL;
        }
        plan->radix[plan->stages++] = p;
        rest /= p;
    }
    int length = plan->half;
    for (int s = 0; s < plan->stages; ++s) {
        const int p = plan->radix[s];
        const int m = length / p;
        complex_value* twiddles = malloc(sizeof(complex_value) * (size_t)(m * (p - 1) + 1));
        if (!twiddles) {
            parvane_fft_destroy(plan);
            return NULL;
        }
        for (int j = 0; j < m; ++j)
            for (int t = 1; t < p; ++t) {
                const double angle = -2 * pi * j * t / length;
                twiddles[j * (p - 1) + t - 1] =
                    (complex_value){(float)cos(angle), (float)sin(angle)};
            }
        plan->twiddles[s] = twiddles;
        twiddle_pair* vectors = malloc(sizeof(twiddle_pair) * (size_t)(m * (p - 1) + 1));
        if (!vectors) {
            parvane_fft_destroy(plan);
            return NULL;
        }
        for (int j = 0; j < m; ++j)
            for (int t = 0; t < p - 1; ++t) {
                const complex_value own = twiddles[j * (p - 1) + t];
                const complex_value next =
                    s == 0 && j + 1 < m ? twiddles[(j + 1) * (p - 1) + t] : own;
                vectors[j * (p - 1) + t] = twiddlesOf(own, next);
            }
        plan->vectors[s] = vectors;
        length = m;
    }
    plan->separation = malloc(sizeof(complex_value) * (size_t)(plan->half + 1));
    plan->separationRe = malloc(sizeof(float) * (size_t)(plan->half + 1));
    plan->separationIm = malloc(sizeof(float) * (size_t)(plan->half + 1));
    plan->buffers[0] = malloc(sizeof(complex_value) * (size_t)plan->half);
    plan->buffers[1] = malloc(sizeof(complex_value) * (size_t)plan->half);
    if (!plan->separation || !plan->separationRe || !plan->separationIm || !plan->buffers[0] ||
        !plan->buffers[1]) {
        parvane_fft_destroy(plan);
        return NULL;
    }
    for (int k = 0; k <= plan->half; ++k) {
        const double angle = -2 * pi * k / n;
        plan->separation[k] = (complex_value){(float)cos(angle), (float)sin(angle)};
        plan->separationRe[k] = plan->separation[k].re;
        plan->separationIm[k] = plan->separation[k].im;
    }
    return plan;
}

void parvane_fft_destroy(parvane_fft* plan) {
    if (!plan)
        return;
    for (int s = 0; s < maximumStages; ++s) {
        free(plan->twiddles[s]);
        free(plan->vectors[s]);
    }
    free(plan->separation);
    free(plan->separationRe);
    free(plan->separationIm);
    free(plan->buffers[0]);
    free(plan->buffers[1]);
    free(plan);
}

/* One radix's stage. The first (stride one): butterfly j = 0 without twiddles, then j and j + 1
 * together, each with its own twiddles. Later ones: for each j < m, `stride` butterflies, four at
 * a time first where `quads` takes them (PARVANE_FFT_QUADS, AVX2 only), then two at a time with
 * the twiddles of j, and without any for j = 0. The loops over a butterfly's p values are
 * unrolled whole, so that its values stay in registers. */
#define PARVANE_FFT_STAGE(butterfly, p, quads)                                                     \
    if (stride == 1) {                                                                             \
        butterfly(src, dst, step, 1, NULL);                                                        \
        int j = 1;                                                                                 \
        for (; j + 1 < m; j += 2) {                                                                \
            const twiddle_pair* w = vectors + j * ((p)-1);                                         \
            pair o[p];                                                                             \
            butterfly##Pair(src + j, step, w, o);                                                  \
            _Pragma("GCC unroll 5") for (int t = 0; t < (p); ++t) {                                \
                storeFirst(dst + (p)*j + t, o[t]);                                                 \
                storeSecond(dst + (p) * (j + 1) + t, o[t]);                                        \
            }                                                                                      \
        }                                                                                          \
        for (; j < m; ++j)                                                                         \
            butterfly(src + j, dst + (p)*j, step, 1, twiddles + j * ((p)-1));                      \
    } else {                                                                                       \
        for (int j = 0; j < m; ++j) {                                                              \
            const complex_value* in = src + stride * j;                                            \
            complex_value* out = dst + stride * (p)*j;                                             \
            int q = 0;                                                                             \
            if (j > 0) {                                                                           \
                const complex_value* own = twiddles + j * ((p)-1);                                 \
                const twiddle_pair* w = vectors + j * ((p)-1);                                     \
                quads(butterfly, p, w) for (; q + 1 < stride; q += 2) {                            \
                    pair o[p];                                                                     \
                    butterfly##Pair(in + q, step, w, o);                                           \
                    _Pragma("GCC unroll 5") for (int t = 0; t < (p); ++t)                          \
                        storePair(out + q + t * stride, o[t]);                                     \
                }                                                                                  \
                for (; q < stride; ++q)                                                            \
                    butterfly(in + q, out + q, step, stride, own);                                 \
            } else {                                                                               \
                quads(butterfly, p, NULL) for (; q + 1 < stride; q += 2) {                         \
                    pair o[p];                                                                     \
                    butterfly##Pair(in + q, step, NULL, o);                                        \
                    _Pragma("GCC unroll 5") for (int t = 0; t < (p); ++t)                          \
                        storePair(out + q + t * stride, o[t]);                                     \
                }                                                                                  \
                for (; q < stride; ++q)                                                            \
                    butterfly(in + q, out + q, step, stride, NULL);                                \
            }                                                                                      \
        }                                                                                          \
    }

/* Four butterflies at a time, for the stages built for AVX2; none elsewhere. */
#define PARVANE_FFT_QUADS(butterfly, p, w)                                                         \
    for (; q + 3 < stride; q += 4) {                                                               \
        quad_pair o[p];                                                                            \
        butterfly##Quad(in + q, step, w, o);                                                       \
        _Pragma("GCC unroll 5") for (int t = 0; t < (p); ++t)                                      \
            storeQuad(out + q + t * stride, o[t]);                                                 \
    }
#define PARVANE_FFT_NO_QUADS(butterfly, p, w)

/* The forward complex transform's stages over plan->half points from `input` (which the first
 * stage reads in place); gives back the buffer that holds the result. */
#define PARVANE_FFT_STAGES(quads)                                                                  \
    const complex_value* src = input;                                                              \
    complex_value* dst = plan->buffers[1];                                                         \
    int length = plan->half;                                                                       \
    int stride = 1;                                                                                \
    for (int s = 0; s < plan->stages; ++s) {                                                       \
        const int p = plan->radix[s];                                                              \
        const int m = length / p;                                                                  \
        const complex_value* twiddles = plan->twiddles[s];                                         \
        const twiddle_pair* vectors = plan->vectors[s];                                            \
        const int step = stride * m;                                                               \
        switch (p) {                                                                               \
        case 2:                                                                                    \
            PARVANE_FFT_STAGE(butterfly2, 2, quads)                                                \
            break;                                                                                 \
        case 3:                                                                                    \
            PARVANE_FFT_STAGE(butterfly3, 3, quads)                                                \
            break;                                                                                 \
        case 4:                                                                                    \
            PARVANE_FFT_STAGE(butterfly4, 4, quads)                                                \
            break;                                                                                 \
        default:                                                                                   \
            PARVANE_FFT_STAGE(butterfly5, 5, quads)                                                \
            break;                                                                                 \
        }                                                                                          \
        src = dst;                                                                                 \
        dst = dst == plan->buffers[1] ? plan->buffers[0] : plan->buffers[1];                       \
        length = m;                                                                                \
        stride *= p;                                                                               \
    }                                                                                              \
    return src;

static inline __attribute__((always_inline)) const complex_value*
transform(parvane_fft* plan, const complex_value* input){PARVANE_FFT_STAGES(PARVANE_FFT_NO_QUADS)}

/* The same where the processor has AVX2, four butterflies at a time in later stages. */
PARVANE_WIDE
    static const complex_value* transformWide(parvane_fft* plan, const complex_value* input) {
    PARVANE_FFT_STAGES(PARVANE_FFT_QUADS)
}

/* Bin k of the real transform from the complex one's bins a = Z[k] and b = Z[half - k]. */
static inline complex_value separate(complex_value a, complex_value b, complex_value w) {
    const complex_value bConj = {b.re, -b.im};
    const complex_value even = scale(add(a, bConj), 0.5f);
    /* (a - conj b) / 2i */
    const complex_value difference = scale(sub(a, bConj), 0.5f);
    const complex_value odd = minusI(difference);
    return add(even, mul(w, odd));
}

/* Four bins at a time, their real parts in one vector and their imaginary parts in another: each
 * lane goes through the same operations in the same order as one bin in `separate` above or in
 * the inverse's pairing below, so the results are the same to the bit. */
typedef parvane_lanes quad;

static inline quad reversed(quad a) {
    return __builtin_shufflevector(a, a, 3, 2, 1, 0);
}

static inline __attribute__((always_inline)) void forward(parvane_fft* plan, const float* in,
                                                          float* re, float* im, int wide) {
    const int half = plan->half;
    /* The even samples as real parts, the odd ones as imaginary parts: the samples as they lie. */
    const complex_value* samples = (const complex_value*)in;
    const complex_value* spectrum = wide ? transformWide(plan, samples) : transform(plan, samples);
    /* Bins 0 and half both pair Z[0] with itself. */
    const complex_value first = separate(spectrum[0], spectrum[0], plan->separation[0]);
    re[0] = first.re;
    im[0] = first.im;
    int k = 1;
    /* Bins k ... k + 3 pair Z[k] ... Z[k + 3] with Z[half - k] ... Z[half - k - 3]. */
    const quad halves = parvane_lanes_all(0.5f);
    for (; k + 3 < half; k += 4) {
        const quad low = parvane_lanes_load(&spectrum[k].re),
                   high = parvane_lanes_load(&spectrum[k + 2].re);
        const quad ar = __builtin_shufflevector(low, high, 0, 2, 4, 6);
        const quad ai = __builtin_shufflevector(low, high, 1, 3, 5, 7);
        const quad bLow = parvane_lanes_load(&spectrum[half - k - 3].re);
        const quad bHigh = parvane_lanes_load(&spectrum[half - k - 1].re);
        const quad br = reversed(__builtin_shufflevector(bLow, bHigh, 0, 2, 4, 6));
        const quad bi = reversed(__builtin_shufflevector(bLow, bHigh, 1, 3, 5, 7));
        const quad wr = parvane_lanes_load(plan->separationRe + k),
                   wi = parvane_lanes_load(plan->separationIm + k);
        /* even = (a + conj b) / 2, difference = (a - conj b) / 2, odd = -i difference */
        const quad evenRe = (ar + br) * halves, evenIm = (ai + -bi) * halves;
        const quad differenceRe = (ar - br) * halves, differenceIm = (ai - -bi) * halves;
        const quad oddRe = differenceIm, oddIm = -differenceRe;
        parvane_lanes_store(re + k, evenRe + (wr * oddRe - wi * oddIm));
        parvane_lanes_store(im + k, evenIm + (wr * oddIm + wi * oddRe));
    }
    for (; k < half; ++k) {
        const complex_value value = separate(spectrum[k], spectrum[half - k], plan->separation[k]);
        re[k] = value.re;
        im[k] = value.im;
    }
    const complex_value last = separate(spectrum[0], spectrum[0], plan->separation[half]);
    re[half] = last.re;
    im[half] = last.im;
}

/* Z[k] of the complex transform whose inverse gives the samples, from bins a = X[k] and
 * b = X[half - k] of the real spectrum, conjugated for the forward transform that inverts it. */
static inline complex_value pairInverse(complex_value a, complex_value b, complex_value w) {
    const complex_value bConj = {b.re, -b.im};
    const complex_value even = scale(add(a, bConj), 0.5f);
    const complex_value odd = mul(scale(sub(a, bConj), 0.5f), (complex_value){w.re, -w.im});
    /* Z = even + i odd; the inverse is the conjugate of the forward transform of conj Z. */
    const complex_value value = {even.re - odd.im, even.im + odd.re};
    return (complex_value){value.re, -value.im};
}

static inline __attribute__((always_inline)) void inverse(parvane_fft* plan, const float* re,
                                                          const float* im, float* out, int wide) {
    const int half = plan->half;
    complex_value* z = plan->buffers[0];
    /* The imaginary parts of bins 0 and half count as zero. */
    z[0] = pairInverse((complex_value){re[0], 0.0f}, (complex_value){re[half], 0.0f},
                       plan->separation[0]);
    int k = 1;
    const quad halves = parvane_lanes_all(0.5f);
    for (; k + 3 < half; k += 4) {
        const quad ar = parvane_lanes_load(re + k), ai = parvane_lanes_load(im + k);
        const quad br = reversed(parvane_lanes_load(re + half - k - 3));
        const quad bi = reversed(parvane_lanes_load(im + half - k - 3));
        const quad wr = parvane_lanes_load(plan->separationRe + k),
                   wi = -parvane_lanes_load(plan->separationIm + k);
        const quad evenRe = (ar + br) * halves, evenIm = (ai + -bi) * halves;
        const quad xr = (ar - br) * halves, xi = (ai - -bi) * halves;
        const quad oddRe = xr * wr - xi * wi, oddIm = xr * wi + xi * wr;
        const quad valueRe = evenRe - oddIm, valueIm = -(evenIm + oddRe);
        parvane_lanes_store(&z[k].re, __builtin_shufflevector(valueRe, valueIm, 0, 4, 1, 5));
        parvane_lanes_store(&z[k + 2].re, __builtin_shufflevector(valueRe, valueIm, 2, 6, 3, 7));
    }
    for (; k < half; ++k)
        z[k] = pairInverse((complex_value){re[k], im[k]},
                           (complex_value){re[half - k], im[half - k]}, plan->separation[k]);
    const complex_value* result = wide ? transformWide(plan, z) : transform(plan, z);
    const float norm = 1.0f / (float)half;
    /* out[2 k] = re Z[k] / half, out[2 k + 1] = -im Z[k] / half, two values of Z at a time. */
    const quad signedNorm = {norm, -norm, norm, -norm};
    k = 0;
    for (; k + 1 < half; k += 2)
        parvane_lanes_store(out + 2 * k, parvane_lanes_load(&result[k].re) * signedNorm);
    for (; k < half; ++k) {
        out[2 * k] = result[k].re * norm;
        out[2 * k + 1] = -result[k].im * norm;
    }
}

/* Both compiled once more for processors with AVX2 (where the steps take three registers and need
 * no copies between them), without fused multiply-adds, so every product and sum is rounded as in
 * the SSE2 ones: the same values. */
PARVANE_WIDE static void forwardWide(parvane_fft* plan, const float* in, float* re, float* im) {
    forward(plan, in, re, im, 1);
}

PARVANE_WIDE static void inverseWide(parvane_fft* plan, const float* re, const float* im,
                                     float* out) {
    inverse(plan, re, im, out, 1);
}

void parvane_fft_forward(parvane_fft* plan, const float* in, float* re, float* im) {
    if (__builtin_cpu_supports("avx2"))
        forwardWide(plan, in, re, im);
    else
        forward(plan, in, re, im, 0);
}

void parvane_fft_inverse(parvane_fft* plan, const float* re, const float* im, float* out) {
    if (__builtin_cpu_supports("avx2"))
        inverseWide(plan, re, im, out);
    else
        inverse(plan, re, im, out, 0);
}
