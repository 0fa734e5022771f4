/* The stage after speexdsp's canceller and preprocessor, frame by frame (160 samples at 16 kHz):
 *
 * - A residual echo suppressor. Per band of a 384-point spectrum it compares the microphone,
 *   what the canceller took out of it (its echo estimate) and what is left. It learns how much of
 *   its estimate the canceller leaves in each band while the loudspeakers alone are heard, and
 *   takes that much more out (a Wiener gain); what is left that follows the echo estimate (a
 *   filter a little off in gain or phase, as under a drifting microphone gain or clock) is echo
 *   and goes down by as much; a band the canceller took nearly all out of holds only the
 *   echo's residue and goes down further; in a band the filter has not learned (music it heard
 *   too little of) the band goes down as far as the echo estimate explains the microphone; what
 *   is left that follows the reference itself is echo too (notes the filter has not heard yet,
 *   of which the echo estimate holds nothing) and goes down by as much as it follows. A band in
 *   which the near end talks follows none of these and passes as it is, from the frame in which
 *   he starts.
 * - A phase equalizer. speexdsp takes the lowest frequencies out of the microphone before it
 *   cancels (a notch at DC whose poles lie near 38 Hz); the notch turns the phase of everything
 *   up to a few hundred hertz, which changes a voice's waveform far more than its loss of the
 *   lowest band does. A 192-tap filter turns the phase back (its magnitude is one at every
 *   frequency, so no band the canceller took out comes back louder).
 *
 * Both work on blocks of one frame, zero-padded, so the output is the input frame delayed by
 * `parvane_suppressor_delay` samples (the equalizer's).
 *
 * Threads: made where the echo canceller is made; the other functions only on the thread that
 * runs the canceller. No locks, no allocation after creation. */
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct parvane_suppressor parvane_suppressor;

enum { parvane_suppressor_frame = 160, parvane_suppressor_delay = 96 };

/* A new suppressor, or NULL when memory runs out. */
parvane_suppressor* parvane_suppressor_create(void);
/* NULL is ignored. */
void parvane_suppressor_destroy(parvane_suppressor* suppressor);
/* Forgets what it learned of the echo and the pending output (with a reset canceller). */
void parvane_suppressor_reset(parvane_suppressor* suppressor);
/* One frame: `notched` is the microphone frame as the canceller was given it, through
 * parvane_suppressor_notch, `cancelled` the canceller's output for it (the same as `notched`
 * when nothing was cancelled), `reference` the reference frame the canceller was given with it
 * (read for every frame, so that the suppressor holds the one before);
 * `frame` holds the preprocessor's output on entry and the suppressed, equalized output,
 * `parvane_suppressor_delay` samples late, on return. `suppress` 0 only equalizes (a
 * canceller that neither cancels nor learns has no echo estimate to go by). */
void parvane_suppressor_run(parvane_suppressor* suppressor, const int16_t* notched,
                            const int16_t* cancelled, const int16_t* reference, int16_t* frame,
                            int suppress);
/* speexdsp's notch at DC, as the canceller puts it on the microphone, over one frame with the
 * suppressor's own memory of it (which a reset clears, as the canceller's reset clears its own):
 * for every frame, before it is cancelled, so that a frame passed on uncancelled has the same
 * phase as a cancelled one. */
void parvane_suppressor_notch(parvane_suppressor* suppressor, const int16_t* in, int16_t* out);

#ifdef __cplusplus
}
#endif
