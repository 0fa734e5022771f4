/* The echo path's adaptive filter: a partitioned-block frequency-domain filter of 26 partitions
 * of 160 taps (4160 taps, 260 ms at 16 kHz) that learns how the reference (what the computer
 * played) reaches the microphone, and subtracts that echo frame by frame (160 samples, 10 ms).
 *
 * Two filters run side by side: a background filter that adapts on every frame, and the
 * foreground filter whose estimate is subtracted, which takes over the background's taps only
 * while the background cancels clearly better; so a burst of near-end speech that misleads the
 * adaptation never reaches the output, and a diverged background is set back to the foreground.
 * The background's step is set per frequency from how sure it is of its taps and how much its
 * output holds besides the echo: large while the filter is young or the room changed, small when
 * the output holds the near end, so the filter keeps still in double talk.
 *
 * The taps can be moved (when the echo's delay changed but the room did not, or the filter was
 * placed too early or too late) without losing what was learned, and their energy per partition
 * tells where in the filter the echo lies.
 *
 * Threads: one thread at a time per filter; the functions allocate nothing after creation and
 * take no locks. */
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

enum {
    parvane_echo_filter_frame_size = 160,
    parvane_echo_filter_partitions = 26,
    parvane_echo_filter_bins = parvane_echo_filter_frame_size + 1,
};

typedef struct parvane_echo_filter parvane_echo_filter;

/* A new filter holding no echo, or NULL when memory runs out. */
parvane_echo_filter* parvane_echo_filter_create(void);
/* NULL is ignored. */
void parvane_echo_filter_destroy(parvane_echo_filter* filter);
/* Forgets every tap, the reference history and the adaptation's state. */
void parvane_echo_filter_reset(parvane_echo_filter* filter);
/* One frame of 160 samples: the microphone and the reference at the filter's seat. Writes the
 * microphone less the foreground's echo estimate to `error` and the estimate to `estimate`
 * (either may be NULL). With `learn` 0 the filter only takes the reference into its history. */
void parvane_echo_filter_frame(parvane_echo_filter* filter, const float* microphone,
                               const float* reference, float* error, float* estimate, int learn);
/* Moves both filters' taps `shift` samples later (earlier when negative; taps moved past either
 * end are dropped) and replaces the reference history with `history`: the reference of the 27
 * frames (27 x 160 samples, oldest first) that end where the next frame begins, as the filter
 * is to see it from now on. */
void parvane_echo_filter_move(parvane_echo_filter* filter, int shift, const float* history);
/* The foreground filter's energy in each of its 26 partitions, first partition first. */
void parvane_echo_filter_profile(const parvane_echo_filter* filter, float* energy);
/* The foreground's taps (4160 values, the first tap first) into `taps`. */
void parvane_echo_filter_taps(parvane_echo_filter* filter, float* taps);
/* Per bin (161 values), the power of the echo the background may still be missing in its
 * output, from its uncertainty about its taps: large while it is young or has lost the room. As
 * of the last frame it learned from. */
const float* parvane_echo_filter_missing(const parvane_echo_filter* filter);

#ifdef __cplusplus
}
#endif
