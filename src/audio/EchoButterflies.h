#pragma once

/* The complex values, their vectors and the butterflies of the echo path's transform (EchoFft.c,
 * its only user): one butterfly at a time, two in one SSE2 vector, and four in one AVX2 vector,
 * each with the same operations in the same order, so all give the same values to the bit. */

#include <string.h>

typedef struct {
    float re, im;
} complex_value;

/* Two complex values as the re, im, re, im of one vector (see the butterflies below). */
typedef float pair __attribute__((vector_size(16)));

/* A twiddle of each of the two butterflies, as a multiplication by it wants it. */
typedef struct {
    pair re, im;
} twiddle_pair;

static inline twiddle_pair twiddlesOf(complex_value first, complex_value second) {
    return (twiddle_pair){{first.re, first.re, second.re, second.re},
                          {-first.im, first.im, -second.im, second.im}};
}

static inline complex_value add(complex_value a, complex_value b) {
    return (complex_value){a.re + b.re, a.im + b.im};
}
static inline complex_value sub(complex_value a, complex_value b) {
    return (complex_value){a.re - b.re, a.im - b.im};
}
static inline complex_value mul(complex_value a, complex_value b) {
    return (complex_value){a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re};
}
/* -i times a. */
static inline complex_value minusI(complex_value a) {
    return (complex_value){a.im, -a.re};
}
static inline complex_value scale(complex_value a, float f) {
    return (complex_value){a.re * f, a.im * f};
}

/* The butterflies of one stage, for one q: `w` holds the stage's p - 1 twiddles for this j, or
 * is NULL where they are all one (j = 0, which is every butterfly of the last stage), so those
 * multiply by nothing. */
static inline void butterfly2(const complex_value* in, complex_value* out, int step, int stride,
                              const complex_value* w) {
    const complex_value a0 = in[0], a1 = in[step];
    out[0] = add(a0, a1);
    out[stride] = w ? mul(sub(a0, a1), w[0]) : sub(a0, a1);
}

static inline void butterfly3(const complex_value* in, complex_value* out, int step, int stride,
                              const complex_value* w) {
    const float s3 = 0.866025403784438646763723f; /* sqrt(3) / 2 */
    const complex_value a0 = in[0], a1 = in[step], a2 = in[2 * step];
    const complex_value t = add(a1, a2);
    const complex_value u = scale(minusI(sub(a1, a2)), s3);
    const complex_value base = sub(a0, scale(t, 0.5f));
    out[0] = add(a0, t);
    out[stride] = w ? mul(add(base, u), w[0]) : add(base, u);
    out[2 * stride] = w ? mul(sub(base, u), w[1]) : sub(base, u);
}

static inline void butterfly4(const complex_value* in, complex_value* out, int step, int stride,
                              const complex_value* w) {
    const complex_value a0 = in[0], a1 = in[step], a2 = in[2 * step], a3 = in[3 * step];
    const complex_value t0 = add(a0, a2), t1 = sub(a0, a2);
    const complex_value t2 = add(a1, a3), t3 = minusI(sub(a1, a3));
    out[0] = add(t0, t2);
    out[stride] = w ? mul(add(t1, t3), w[0]) : add(t1, t3);
    out[2 * stride] = w ? mul(sub(t0, t2), w[1]) : sub(t0, t2);
    out[3 * stride] = w ? mul(sub(t1, t3), w[2]) : sub(t1, t3);
}

static inline void butterfly5(const complex_value* in, complex_value* out, int step, int stride,
                              const complex_value* w) {
    /* cos and sin of 2 pi / 5 and 4 pi / 5 */
    const float c1 = 0.309016994374947424102293f, c2 = -0.809016994374947424102293f;
    const float s1 = 0.951056516295153572116439f, s2 = 0.587785252292473129168706f;
    const complex_value a0 = in[0], a1 = in[step], a2 = in[2 * step], a3 = in[3 * step],
                        a4 = in[4 * step];
    const complex_value sum1 = add(a1, a4), diff1 = sub(a1, a4);
    const complex_value sum2 = add(a2, a3), diff2 = sub(a2, a3);
    const complex_value real1 = add(a0, add(scale(sum1, c1), scale(sum2, c2)));
    const complex_value real2 = add(a0, add(scale(sum1, c2), scale(sum2, c1)));
    const complex_value imag1 = minusI(add(scale(diff1, s1), scale(diff2, s2)));
    const complex_value imag2 = minusI(sub(scale(diff1, s2), scale(diff2, s1)));
    out[0] = add(a0, add(sum1, sum2));
    out[stride] = w ? mul(add(real1, imag1), w[0]) : add(real1, imag1);
    out[2 * stride] = w ? mul(add(real2, imag2), w[1]) : add(real2, imag2);
    out[3 * stride] = w ? mul(sub(real2, imag2), w[2]) : sub(real2, imag2);
    out[4 * stride] = w ? mul(sub(real1, imag1), w[3]) : sub(real1, imag1);
}

/* Two butterflies at once, as the re, im, re, im of a vector the compiler keeps in one register:
 * in a stage after the first, neighbouring ones (q and q + 1, which share their twiddles); in the
 * first, whose stride is one, those of neighbouring j, whose inputs lie side by side. The same
 * operations in the same order as the butterflies above, so the results are the same to the bit. */

static inline pair loadPair(const complex_value* at) {
    pair value;
    memcpy(&value, at, sizeof value);
    return value;
}
static inline void storePair(complex_value* at, pair value) {
    memcpy(at, &value, sizeof value);
}
static inline void storeFirst(complex_value* at, pair value) {
    memcpy(at, &value, sizeof(complex_value));
}
static inline void storeSecond(complex_value* at, pair value) {
    memcpy(at, (const char*)&value + sizeof(complex_value), sizeof(complex_value));
}
static inline pair swapParts(pair a) {
    return __builtin_shufflevector(a, a, 1, 0, 3, 2);
}
static inline pair mulPair(pair a, twiddle_pair w) {
    return a * w.re + swapParts(a) * w.im;
}
static inline pair minusIPair(pair a) {
    const pair sign = {1.0f, -1.0f, 1.0f, -1.0f};
    return swapParts(a) * sign;
}
static inline pair scalePair(pair a, float f) {
    const pair factor = {f, f, f, f};
    return a * factor;
}

/* The two butterflies' p outputs into o; `w` holds their p - 1 twiddles, or is NULL where they
 * are all one. */
static inline void butterfly2Pair(const complex_value* in, int step, const twiddle_pair* w,
                                  pair* o) {
    const pair a0 = loadPair(in), a1 = loadPair(in + step);
    o[0] = a0 + a1;
    o[1] = w ? mulPair(a0 - a1, w[0]) : a0 - a1;
}

static inline void butterfly3Pair(const complex_value* in, int step, const twiddle_pair* w,
                                  pair* o) {
    const float s3 = 0.866025403784438646763723f;
    const pair a0 = loadPair(in), a1 = loadPair(in + step), a2 = loadPair(in + 2 * step);
    const pair t = a1 + a2;
    const pair u = scalePair(minusIPair(a1 - a2), s3);
    const pair base = a0 - scalePair(t, 0.5f);
    o[0] = a0 + t;
    o[1] = w ? mulPair(base + u, w[0]) : base + u;
    o[2] = w ? mulPair(base - u, w[1]) : base - u;
}

static inline void butterfly4Pair(const complex_value* in, int step, const twiddle_pair* w,
                                  pair* o) {
    const pair a0 = loadPair(in), a1 = loadPair(in + step), a2 = loadPair(in + 2 * step),
               a3 = loadPair(in + 3 * step);
    const pair t0 = a0 + a2, t1 = a0 - a2;
    const pair t2 = a1 + a3, t3 = minusIPair(a1 - a3);
    o[0] = t0 + t2;
    o[1] = w ? mulPair(t1 + t3, w[0]) : t1 + t3;
    o[2] = w ? mulPair(t0 - t2, w[1]) : t0 - t2;
    o[3] = w ? mulPair(t1 - t3, w[2]) : t1 - t3;
}

static inline void butterfly5Pair(const complex_value* in, int step, const twiddle_pair* w,
                                  pair* o) {
    const float c1 = 0.309016994374947424102293f, c2 = -0.809016994374947424102293f;
    const float s1 = 0.951056516295153572116439f, s2 = 0.587785252292473129168706f;
    const pair a0 = loadPair(in), a1 = loadPair(in + step), a2 = loadPair(in + 2 * step),
               a3 = loadPair(in + 3 * step), a4 = loadPair(in + 4 * step);
    const pair sum1 = a1 + a4, diff1 = a1 - a4;
    const pair sum2 = a2 + a3, diff2 = a2 - a3;
    const pair real1 = a0 + (scalePair(sum1, c1) + scalePair(sum2, c2));
    const pair real2 = a0 + (scalePair(sum1, c2) + scalePair(sum2, c1));
    const pair imag1 = minusIPair(scalePair(diff1, s1) + scalePair(diff2, s2));
    const pair imag2 = minusIPair(scalePair(diff1, s2) - scalePair(diff2, s1));
    o[0] = a0 + (sum1 + sum2);
    o[1] = w ? mulPair(real1 + imag1, w[0]) : real1 + imag1;
    o[2] = w ? mulPair(real2 + imag2, w[1]) : real2 + imag2;
    o[3] = w ? mulPair(real2 - imag2, w[2]) : real2 - imag2;
    o[4] = w ? mulPair(real1 - imag1, w[3]) : real1 - imag1;
}

/* Four butterflies at once, as the re, im, ... of an eight-lane vector, on processors with AVX2: in
 * a stage after the first, neighbouring ones (q ... q + 3, which share their twiddles). The same
 * operations in the same order as the pairs' and the butterflies' above, so the results are the
 * same to the bit. */
typedef float quad_pair __attribute__((vector_size(32)));

#define PARVANE_WIDE __attribute__((target("avx2")))

PARVANE_WIDE static inline quad_pair loadQuad(const complex_value* at) {
    quad_pair value;
    memcpy(&value, at, sizeof value);
    return value;
}
PARVANE_WIDE static inline void storeQuad(complex_value* at, quad_pair value) {
    memcpy(at, &value, sizeof value);
}
PARVANE_WIDE static inline quad_pair swapQuad(quad_pair a) {
    return __builtin_shufflevector(a, a, 1, 0, 3, 2, 5, 4, 7, 6);
}
/* A later stage's twiddle pair holds the twiddle of j twice: four times here. */
PARVANE_WIDE static inline quad_pair mulQuad(quad_pair a, twiddle_pair w) {
    const quad_pair re = __builtin_shufflevector(w.re, w.re, 0, 1, 2, 3, 0, 1, 2, 3);
    const quad_pair im = __builtin_shufflevector(w.im, w.im, 0, 1, 2, 3, 0, 1, 2, 3);
    return a * re + swapQuad(a) * im;
}
PARVANE_WIDE static inline quad_pair minusIQuad(quad_pair a) {
    const quad_pair sign = {1.0f, -1.0f, 1.0f, -1.0f, 1.0f, -1.0f, 1.0f, -1.0f};
    return swapQuad(a) * sign;
}
PARVANE_WIDE static inline quad_pair scaleQuad(quad_pair a, float f) {
    const quad_pair factor = {f, f, f, f, f, f, f, f};
    return a * factor;
}

PARVANE_WIDE static inline void butterfly2Quad(const complex_value* in, int step,
                                               const twiddle_pair* w, quad_pair* o) {
    const quad_pair a0 = loadQuad(in), a1 = loadQuad(in + step);
    o[0] = a0 + a1;
    o[1] = w ? mulQuad(a0 - a1, w[0]) : a0 - a1;
}

PARVANE_WIDE static inline void butterfly3Quad(const complex_value* in, int step,
                                               const twiddle_pair* w, quad_pair* o) {
    const float s3 = 0.866025403784438646763723f;
    const quad_pair a0 = loadQuad(in), a1 = loadQuad(in + step), a2 = loadQuad(in + 2 * step);
    const quad_pair t = a1 + a2;
    const quad_pair u = scaleQuad(minusIQuad(a1 - a2), s3);
    const quad_pair base = a0 - scaleQuad(t, 0.5f);
    o[0] = a0 + t;
    o[1] = w ? mulQuad(base + u, w[0]) : base + u;
    o[2] = w ? mulQuad(base - u, w[1]) : base - u;
}

PARVANE_WIDE static inline void butterfly4Quad(const complex_value* in, int step,
                                               const twiddle_pair* w, quad_pair* o) {
    const quad_pair a0 = loadQuad(in), a1 = loadQuad(in + step), a2 = loadQuad(in + 2 * step),
                    a3 = loadQuad(in + 3 * step);
    const quad_pair t0 = a0 + a2, t1 = a0 - a2;
    const quad_pair t2 = a1 + a3, t3 = minusIQuad(a1 - a3);
    o[0] = t0 + t2;
    o[1] = w ? mulQuad(t1 + t3, w[0]) : t1 + t3;
    o[2] = w ? mulQuad(t0 - t2, w[1]) : t0 - t2;
    o[3] = w ? mulQuad(t1 - t3, w[2]) : t1 - t3;
}

PARVANE_WIDE static inline void butterfly5Quad(const complex_value* in, int step,
                                               const twiddle_pair* w, quad_pair* o) {
    const float c1 = 0.309016994374947424102293f, c2 = -0.809016994374947424102293f;
    const float s1 = 0.951056516295153572116439f, s2 = 0.587785252292473129168706f;
    const quad_pair a0 = loadQuad(in), a1 = loadQuad(in + step), a2 = loadQuad(in + 2 * step),
                    a3 = loadQuad(in + 3 * step), a4 = loadQuad(in + 4 * step);
    const quad_pair sum1 = a1 + a4, diff1 = a1 - a4;
    const quad_pair sum2 = a2 + a3, diff2 = a2 - a3;
    const quad_pair real1 = a0 + (scaleQuad(sum1, c1) + scaleQuad(sum2, c2));
    const quad_pair real2 = a0 + (scaleQuad(sum1, c2) + scaleQuad(sum2, c1));
    const quad_pair imag1 = minusIQuad(scaleQuad(diff1, s1) + scaleQuad(diff2, s2));
    const quad_pair imag2 = minusIQuad(scaleQuad(diff1, s2) - scaleQuad(diff2, s1));
    o[0] = a0 + (sum1 + sum2);
    o[1] = w ? mulQuad(real1 + imag1, w[0]) : real1 + imag1;
    o[2] = w ? mulQuad(real2 + imag2, w[1]) : real2 + imag2;
    o[3] = w ? mulQuad(real2 - imag2, w[2]) : real2 - imag2;
    o[4] = w ? mulQuad(real1 - imag1, w[3]) : real1 - imag1;
}
