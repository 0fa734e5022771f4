/* The echo canceller and residual-echo suppressor of the echo path: speexdsp's adaptive echo
 * canceller (160-sample frames, 4096-sample filter) followed by its preprocessor and by our own
 * residual echo suppressor and phase equalizer (EchoSuppressor.h), at 16 kHz mono. The functions
 * accept float blocks of any length and give the cleaned microphone back one frame (160 samples)
 * plus the equalizer's 96 samples late (the first 160 output samples are silence). After
 * creation and after every reset the canceller goes once more over what it heard in its first
 * 0.16 s, 0.32 s and 0.48 s, as learning only (no output), so that it cancels well within the
 * first second. A frame the canceller would make louder than the microphone (its room is not
 * where the echo is) leaves it as the microphone heard it, through the canceller's notch, and
 * one it would make louder by a third or more (the echo moved) goes down by 26 dB, as does one
 * it leaves nearly whole right after it cancelled well while the microphone is no louder than its
 * echo estimate (the echo moved, seen sooner). The microphone's gain is followed from what it
 * holds of the canceller's echo estimate, and the canceller is given the microphone divided by
 * it (its output multiplied back), so that a microphone gain that drifts leaves the filter no
 * echo level to catch up with.
 *
 * Threads: parvane_echo_create where the echo reducer is made (the main thread, when capture
 * starts); the other functions but parvane_echo_destroy only on the echo path's worker thread;
 * parvane_echo_destroy where the last owner lets go. The functions take no locks. */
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
/* Learns from what was heard before, as a canceller that is to go on from here: count samples
 * (whole frames of 160 are taken) of microphone and of reference at the seat, oldest first,
 * ending where the next block to process begins. Gives no output and leaves the frame being
 * filled and the output as they are; for right after a reset, so that a canceller seated late
 * has heard the echo from its start. NULL is ignored. */
void parvane_echo_learn(void* state, const float* microphone, const float* reference,
                        int64_t count);
/* What share of the microphone's energy the canceller left in its output over the last frames
 * (1 when it took nothing out: a frame it would have made louder is left as it was); 0 while
 * frozen or before any frame. NULL gives 0. */
float parvane_echo_leftover(void* state);
/* Tells the canceller that the reference it is given has just moved with the echo (the reducer
 * moved its seat, keeping what was learned): until it cancels well again, for at most 0.3 s,
 * a frame it leaves a tenth of while the microphone is no louder than its echo estimate goes
 * down by 26 dB. NULL is ignored. */
void parvane_echo_moved(void* state);
/* The canceller's taps, the first (for the reference it is given now) first, in an arbitrary
 * scale the same for all of them: parvane_echo_taps values into `taps`. NULL is ignored. */
enum { parvane_echo_taps = 4160 };
void parvane_echo_response(void* state, float* taps);
/* Writes count samples to output: the cleaned microphone delayed by 256 samples. With a NULL
 * state the microphone is copied through unchanged. output must not overlap the inputs. */
void parvane_echo_process(void* state, const float* microphone, const float* reference,
                          float* output, int64_t count);
/* The conversion of every input sample: non-finite values become 0, the rest is clipped to
 * [-1, 32767/32768], scaled by 32768 and rounded to nearest, ties to even. */
int16_t parvane_echo_sample(float value);

#ifdef __cplusplus
}
#endif
