/* The row layout of the images a Tarnvik filter object's Process takes, for C and C++ hosts:
 * 3 bytes a pixel (blue, green, red), each row padded to a multiple of 4 bytes. */
#ifndef TARNVIK_FILTER_ROWS_H
#define TARNVIK_FILTER_ROWS_H

#include <stdint.h>

/* Bytes from the start of one row to the next for rows of `width` pixels: 3 * width rounded up
 * to a multiple of 4. Computed in 64 bits so that it never wraps; where 32 bits do not wrap it
 * is the same value. Zero for a width of zero. */
static inline uint64_t FilterRowStride(int32_t width)
{
    return ((uint64_t)(uint32_t)width * 24u + 31u) / 32u * 4u;
}

#endif
