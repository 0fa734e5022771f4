/* The discrete Fourier transform of real blocks for the echo path: the suppressor's 384-point
 * frames, the room match's and the delay search's longer windows. A plan is made once for a
 * length whose half is a product of 2, 3 and 5; the transforms then allocate nothing and take no
 * locks, so one plan serves one thread at a time (each user keeps its own).
 *
 * Spectra are n / 2 + 1 bins, held as separate real and imaginary arrays. The forward transform
 * is unscaled, X[k] = sum x[t] e^(-2 pi i k t / n); the inverse divides by n, so it undoes the
 * forward transform. */
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

typedef struct parvane_fft parvane_fft;

/* A plan for real blocks of `n` samples, or NULL when n / 2 is not a product of 2, 3 and 5 (n
 * at least 2) or memory runs out. */
parvane_fft* parvane_fft_create(int n);
/* Frees a plan; NULL is ignored. */
void parvane_fft_destroy(parvane_fft* plan);
/* The spectrum of `n` samples into re and im (n / 2 + 1 values each). in may be read in any
 * order; the outputs must not overlap it. */
void parvane_fft_forward(parvane_fft* plan, const float* in, float* re, float* im);
/* The n samples of a spectrum (the imaginary parts of bins 0 and n / 2 are ignored). */
void parvane_fft_inverse(parvane_fft* plan, const float* re, const float* im, float* out);

#ifdef __cplusplus
}
#endif
