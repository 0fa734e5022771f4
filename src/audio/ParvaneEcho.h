/* The echo canceller and suppressor of the echo path, at 16 kHz mono: an adaptive filter of
 * 4160 taps (EchoFilter.h) that learns the room and subtracts its echo, followed by a spectral
 * stage (EchoSuppressor.h) that takes out the echo the filter still leaves and up to 10 dB of
 * stationary noise. The functions accept float blocks of any length and give the cleaned
 * microphone back one frame (160 samples) late, plus the one frame by which the spectral stage
 * lags.
 *
 * Threads: parvane_echo_create where the echo reducer is made (the main thread, when capture
 * starts); the other functions but parvane_echo_destroy only on the echo path's worker thread;
 * parvane_echo_destroy where the last owner lets go. The functions take no locks and allocate
 * nothing after creation. */
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A new state, or NULL when memory runs out. */
void* parvane_echo_create(void);
/* Frees the state; NULL is ignored. */
void parvane_echo_destroy(void* state);
/* Forgets the learned echo path, the reference it was given and the pending output, and learns
 * again as after creation; NULL is ignored. */
void parvane_echo_reset(void* state);
/* While frozen, the canceller neither cancels nor learns and keeps what it has learned (and
 * the reference it was last given): the microphone goes through the noise suppression alone.
 * For stretches in which the reference the filter spans is silent, so that near-end speech
 * there cannot teach the filter anything wrong. Takes effect from the next complete frame;
 * a reset does not thaw it. NULL is ignored. */
void parvane_echo_freeze(void* state, int frozen);
/* How many reference samples parvane_echo_move takes: 28 frames of 160. */
enum { parvane_echo_history = 28 * 160 };
/* The echo moved `shift` samples later (earlier when negative) within what the canceller holds,
 * or the reference it is given now comes from another place: keeps what was learned of the room,
 * moved by `shift`, and takes `history` (parvane_echo_history samples, oldest first) as the
 * reference it was given up to the next sample it is given. NULL is ignored. */
void parvane_echo_move(void* state, int shift, const float* history);
/* The echo the canceller has learned, by where it lies: the energy of each of its 26 partitions
 * of 160 taps, the first (just after the reference it is given) first. NULL is ignored. */
void parvane_echo_profile(void* state, float* energy);
/* Writes count samples to output: the cleaned microphone, delayed by 160 samples (and its sound
 * by 160 more). With a NULL state the microphone is copied through unchanged. output must not
 * overlap the inputs. */
void parvane_echo_process(void* state, const float* microphone, const float* reference,
                          float* output, int64_t count);
/* An input sample as a 16-bit value: non-finite values become 0, the rest is clipped to
 * [-1, 32767/32768], scaled by 32768 and rounded to nearest, ties to even. The canceller cleans
 * every input sample so, without the scaling and rounding. */
int16_t parvane_echo_sample(float value);

#ifdef __cplusplus
}
#endif
