/* The echo path's spectral stage after the adaptive filter: it takes out the echo the filter left
 * (most while the filter is young) and suppresses stationary noise by up to 10 dB, frame by frame
 * (160 samples) in 320-sample windows that overlap by half.
 *
 * How much echo is left in each frequency the caller says, frame by frame (the adaptive filter
 * knows it from how unsure it still is of its taps); the suppressor weighs each frequency by the
 * share the near end and the echo have in it, so a near end that talks over the echo keeps its
 * frequencies at once, and where only echo is left it goes down by up to 40 dB.
 *
 * Threads: one thread at a time per suppressor; nothing is allocated after creation and no lock
 * is taken. */
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

enum { parvane_echo_suppressor_frame_size = 160 };

typedef struct parvane_echo_suppressor parvane_echo_suppressor;

/* A new suppressor, or NULL when memory runs out. */
parvane_echo_suppressor* parvane_echo_suppressor_create(void);
/* NULL is ignored. */
void parvane_echo_suppressor_destroy(parvane_echo_suppressor* suppressor);
/* One frame of 160 samples, and per bin of its 320-point spectrum (161 values) the power of the
 * echo left in it, or NULL when there is none. Writes the cleaned output, one frame late (the
 * frame before this one), to `out`. */
void parvane_echo_suppressor_frame(parvane_echo_suppressor* suppressor, const float* frame,
                                   const float* echo, float* out);

#ifdef __cplusplus
}
#endif
