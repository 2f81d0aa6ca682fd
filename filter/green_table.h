// The green byte of every (largest, smallest) pair of channel bytes, made at build time by
// tools/make_green_table.cpp from the colour model itself. Blue is the largest byte and red the
// smallest; green depends on nothing else, so one byte per pair holds the whole filter: 32 KB,
// read one byte per pixel.
#ifndef TARNVIK_GREEN_TABLE_H
#define TARNVIK_GREEN_TABLE_H

#include <stddef.h>
#include <stdint.h>

namespace tarnvik {

// Pairs with largest >= smallest, row by row: 256 * 257 / 2 of them.
const size_t kGreenPairs = 32896;

// Where the pair's green byte sits.
inline uint32_t GreenIndex(uint32_t largest, uint32_t smallest) { return largest * (largest + 1) / 2 + smallest; }

extern const uint8_t kGreen[kGreenPairs];

inline uint8_t GreenOf(uint32_t largest, uint32_t smallest) { return kGreen[GreenIndex(largest, smallest)]; }

} // namespace tarnvik

#endif
