#include "audio/ParvaneEcho.h"

#include "audio/EchoFilter.h"
#include "audio/EchoSuppressor.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

enum {
    frameSize = parvane_echo_filter_frame_size,
    partitions = parvane_echo_filter_partitions,
};

/* The suppressor takes out this multiple of the echo the filter may be missing, which it
 * overstates by far less: a margin, so that what is left of the echo goes down to the floor. */
static const float missingShare = 1.28f;

typedef struct parvane_echo_state {
    parvane_echo_filter* filter;
    parvane_echo_suppressor* suppressor;
    float microphone[frameSize];
    float reference[frameSize];
    float output[frameSize];
    int64_t fill;
    int frozen;
} parvane_echo_state;

/* Non-finite samples become silence; the rest is clipped to [-1, 32767/32768]. */
static float sanitized(float value) {
    if (!isfinite(value))
        return 0.0f;
    if (value < -1.0f)
        return -1.0f;
    if (value > 0.9999690055847168f)
        return 0.9999690055847168f;
    return value;
}

int16_t parvane_echo_sample(float value) {
    return (int16_t)lrintf(sanitized(value) * 32768.0f);
}

void* parvane_echo_create(void) {
    parvane_echo_state* state = calloc(1, sizeof(parvane_echo_state));
    if (!state)
        return NULL;
    state->filter = parvane_echo_filter_create();
    state->suppressor = parvane_echo_suppressor_create();
    if (!state->filter || !state->suppressor) {
        parvane_echo_destroy(state);
        return NULL;
    }
    return state;
}

void parvane_echo_destroy(void* opaque) {
    parvane_echo_state* state = opaque;
    if (!state)
        return;
    parvane_echo_suppressor_destroy(state->suppressor);
    parvane_echo_filter_destroy(state->filter);
    free(state);
}

void parvane_echo_reset(void* opaque) {
    parvane_echo_state* state = opaque;
    if (!state)
        return;
    parvane_echo_filter_reset(state->filter);
    state->fill = 0;
    memset(state->output, 0, sizeof state->output);
}

void parvane_echo_freeze(void* opaque, int frozen) {
    parvane_echo_state* state = opaque;
    if (!state)
        return;
    state->frozen = frozen != 0;
}

void parvane_echo_move(void* opaque, int shift, const float* history) {
    parvane_echo_state* state = opaque;
    if (!state)
        return;
    /* The history's last `fill` samples belong to the frame being filled; the whole frames
     * before them to the filter. */
    const int64_t fill = state->fill;
    float frames[(partitions + 1) * frameSize];
    for (int i = 0; i < (partitions + 1) * frameSize; ++i)
        frames[i] = sanitized(history[frameSize - fill + i]);
    parvane_echo_filter_move(state->filter, shift, frames);
    const float* partial = history + parvane_echo_history - fill;
    for (int64_t i = 0; i < fill; ++i)
        state->reference[i] = sanitized(partial[i]);
}

void parvane_echo_profile(void* opaque, float* energy) {
    parvane_echo_state* state = opaque;
    if (state)
        parvane_echo_filter_profile(state->filter, energy);
}

/* Cleans a complete frame into the output frame. */
static void cleanFrame(parvane_echo_state* state) {
    if (state->frozen) {
        /* The filter keeps what it holds, as it was when it froze; the microphone goes to the
         * noise suppression alone. */
        parvane_echo_suppressor_frame(state->suppressor, state->microphone, NULL, state->output);
        return;
    }
    float error[frameSize], left[parvane_echo_filter_bins];
    parvane_echo_filter_frame(state->filter, state->microphone, state->reference, error, NULL, 1);
    const float* missing = parvane_echo_filter_missing(state->filter);
    for (int k = 0; k < parvane_echo_filter_bins; ++k)
        left[k] = missingShare * missing[k];
    parvane_echo_suppressor_frame(state->suppressor, error, left, state->output);
}

void parvane_echo_process(void* opaque, const float* microphone, const float* reference,
                          float* output, int64_t count) {
    parvane_echo_state* state = opaque;
    if (!state) {
        if (count > 0)
            memcpy(output, microphone, (size_t)count * sizeof(float));
        return;
    }
    for (int64_t i = 0; i < count; ++i) {
        const int64_t at = state->fill;
        output[i] = state->output[at];
        state->microphone[at] = sanitized(microphone[i]);
        state->reference[at] = sanitized(reference[i]);
        if (++state->fill == frameSize) {
            cleanFrame(state);
            state->fill = 0;
        }
    }
}
