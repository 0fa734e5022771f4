#pragma once

/* Four floats at a time in one vector, which the compiler keeps in one SSE register: each lane
 * goes through the same operations in the same order as one value alone, so results are the same
 * to the bit as the scalar code's. A choice between two values is a mask, both having been
 * worked out. For the echo path's C files only. */

#include <stdint.h>
#include <string.h>

typedef float parvane_lanes __attribute__((vector_size(16)));
typedef int32_t parvane_lane_masks __attribute__((vector_size(16)));
typedef int16_t parvane_lane_words __attribute__((vector_size(16)));

static inline parvane_lanes parvane_lanes_load(const float* at) {
    parvane_lanes value;
    memcpy(&value, at, sizeof value);
    return value;
}

static inline void parvane_lanes_store(float* at, parvane_lanes value) {
    memcpy(at, &value, sizeof value);
}

static inline parvane_lanes parvane_lanes_all(float value) {
    return (parvane_lanes){value, value, value, value};
}

/* yes where `mask` is set, no elsewhere */
static inline parvane_lanes parvane_lanes_pick(parvane_lane_masks mask, parvane_lanes yes,
                                               parvane_lanes no) {
    return (parvane_lanes)((mask & (parvane_lane_masks)yes) | (~mask & (parvane_lane_masks)no));
}

/* Four 16-bit samples as floats, widened by moving their halves (which SSE2 does in a step or
 * two, where a conversion of each 16-bit lane would go one lane at a time): each sample in both
 * halves of its 32-bit lane, shifted down with its sign. */
static inline parvane_lanes parvane_lanes_widen(const int16_t* at) {
    parvane_lane_words value = {0};
    memcpy(&value, at, 4 * sizeof(int16_t));
    const parvane_lane_words doubled =
        __builtin_shufflevector(value, value, 0, 0, 1, 1, 2, 2, 3, 3);
    return __builtin_convertvector((parvane_lane_masks)doubled >> 16, parvane_lanes);
}

/* Four whole numbers within a sample's range stored as 16-bit samples: the low halves of their
 * 32-bit lanes. */
static inline void parvane_lanes_narrow(int16_t* at, parvane_lane_masks value) {
    const parvane_lane_words halves = (parvane_lane_words)value;
    const parvane_lane_words low = __builtin_shufflevector(halves, halves, 0, 2, 4, 6, 0, 2, 4, 6);
    memcpy(at, &low, 4 * sizeof(int16_t));
}
