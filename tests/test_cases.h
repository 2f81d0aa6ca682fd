/* The case tables and checks that both the GoogleTest suites and the C conformance host under
 * tests/windows/ run: known pixels, id-list cases, the extremes row, the width sweep. Plain C. */
#ifndef TARNVIK_TEST_CASES_H
#define TARNVIK_TEST_CASES_H

#include <stddef.h>
#include <stdint.h>

#include "exact_model.h"

/* Known pixels as (blue, green, red) in, then (blue, green, red) out. */
static const uint8_t kKnownPixels[][6] = {
    {0, 0, 0, 0, 0, 0},         {255, 255, 255, 255, 255, 255}, {128, 128, 128, 128, 128, 128},
    {0, 0, 255, 255, 127, 0},   {255, 0, 0, 255, 127, 0},       {0, 255, 0, 255, 127, 0},
    {0, 128, 255, 255, 127, 0}, {128, 0, 0, 128, 64, 0},        {1, 2, 3, 3, 1, 1},
    {0, 0, 2, 2, 1, 0},         {0, 0, 3, 3, 1, 0},             {2, 2, 4, 4, 3, 2},
    {10, 20, 30, 30, 19, 10},   {50, 60, 70, 70, 60, 50},       {100, 150, 200, 200, 149, 100},
    {254, 255, 255, 255, 254, 254},
};
enum { kKnownPixelCount = sizeof kKnownPixels / sizeof kKnownPixels[0] };

/* NextIdInList on `text` + `start`: the result as an offset into `text`, or -1 for null. */
typedef struct {
    const char* text;
    int start, expected;
} IdListCase;
static const IdListCase kIdListCases[] = {
    {"BLUE;GRN_;", 0, 4},  /* start of a two-entry list: the first ';' */
    {"BLUE;GRN_;", 4, 4},  /* the returned ';' passed back: the same ';' */
    {"BLUE;GRN_;", 5, -1}, /* second entry: its ';' is the last character */
    {"AB;;CD", 0, 2},      /* ';;': the first of the two */
    {";ABC", 0, 0},        /* a leading ';' followed by more: the start itself */
    {"BLUE", 0, -1},       /* no ';' */
    {"", 0, -1},           /* empty */
    {";", 0, -1},          /* only ';' */
    {"BLUE;", 0, -1},      /* one entry */
};
enum { kIdListCaseCount = sizeof kIdListCases / sizeof kIdListCases[0] };

/* Each (largest, smallest) byte pair once, as one row: the output depends on nothing else, so
 * this covers every distinct result. 32896 pixels, a multiple of 4 bytes: no padding. */
enum { kExtremesPixels = 32896 };
static inline void FillExtremesRow(uint8_t* pixels)
{
    int hi, lo, n = 0;
    for (hi = 0; hi < 256; ++hi)
        for (lo = 0; lo <= hi; ++lo, ++n) {
            pixels[3 * n] = (uint8_t)lo;
            pixels[3 * n + 1] = (uint8_t)((hi + lo) / 2);
            pixels[3 * n + 2] = (uint8_t)hi;
        }
}

/* The width sweep: 1 to 64 cover every tail of every vector step; 1000 to 1016 add long runs
 * with every tail of an 8- and a 16-pixel step, with and without row padding. Narrow widths
 * also run 700 rows, which crosses the narrow path's groups of rows. */
static inline int NextSweepWidth(int width) { return width == 64 ? 1000 : width + 1; }
enum { kFirstSweepWidth = 1, kLastSweepWidth = 1016, kTallSweepHeight = 700 };
static inline int SweepHasTallImage(int width) { return width <= 64; }

/* Index of the first pixel whose bytes differ from the exact model, or -1. */
static inline long FirstWrongPixel(const uint8_t* input, const uint8_t* output, size_t pixels)
{
    size_t p;
    for (p = 0; p < pixels; ++p) {
        uint8_t expected[3];
        ModelRecolour(input + 3 * p, expected);
        if (output[3 * p] != expected[0] || output[3 * p + 1] != expected[1] || output[3 * p + 2] != expected[2])
            return (long)p;
    }
    return -1;
}

#endif
