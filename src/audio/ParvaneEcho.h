/* The echo canceller and residual-echo suppressor of the echo path: speexdsp's adaptive echo
 * canceller (160-sample frames, 4096-sample filter) followed by its preprocessor, at 16 kHz mono.
 * The functions accept float blocks of any length and give the cleaned microphone back one
 * frame (160 samples) late. After creation and after every reset the canceller goes once more
 * over what it heard in its first 0.16 s, 0.32 s and 0.48 s, as learning only (no output), so
 * that it cancels well within the first second.
 *
 * Threads: parvane_echo_create where the echo reducer is made (the main thread, when capture
 * starts); parvane_echo_reset, parvane_echo_freeze and parvane_echo_process only on the echo path's
 * worker thread; parvane_echo_destroy where the last owner lets go. The functions take no locks. */
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A new state, or NULL when a speexdsp state cannot be made or memory runs out. */
void* parvane_echo_create(void);
/* Frees the state and both speexdsp states; NULL is ignored. */
void parvane_echo_destroy(void* state);
/* Forgets the learned echo path and the pending output, and learns again as after creation;
 * NULL is ignored. */
void parvane_echo_reset(void* state);
/* While frozen, the canceller neither cancels nor learns and keeps what it has learned: the
 * microphone goes through the preprocessor alone, which then suppresses noise but no echo.
 * For stretches in which the reference the filter spans is silent, so that near-end speech
 * there cannot teach the filter anything wrong. Takes effect from the next complete frame;
 * a reset does not thaw it. NULL is ignored. */
void parvane_echo_freeze(void* state, int frozen);
/* Writes count samples to output: the cleaned microphone delayed by 160 samples. With a NULL
 * state the microphone is copied through unchanged. output must not overlap the inputs. */
void parvane_echo_process(void* state, const float* microphone, const float* reference,
                          float* output, int64_t count);
/* The conversion of every input sample: non-finite values become 0, the rest is clipped to
 * [-1, 32767/32768], scaled by 32768 and rounded to nearest, ties to even. */
int16_t parvane_echo_sample(float value);

#ifdef __cplusplus
}
#endif
