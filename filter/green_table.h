// The green byte of every (largest, smallest) pair of channel bytes, made at build time by
// tools/make_green_table.cpp from the colour model itself. Blue is the largest byte and red the
// smallest; green is half their sum, rounded down, or one less than that: the table holds that
// one bit per pair, 4 KB that stay in the first-level cache beside the pixels streaming through.
#ifndef TARNVIK_GREEN_TABLE_H
#define TARNVIK_GREEN_TABLE_H

#include <stddef.h>
#include <stdint.h>

namespace tarnvik {

// Pairs with largest >= smallest, row by row: 256 * 257 / 2 of them.
const size_t kGreenPairs = 32896;

// Where the pair's bit sits.
inline uint32_t GreenIndex(uint32_t largest, uint32_t smallest) { return largest * (largest + 1) / 2 + smallest; }

// Bit GreenIndex(l, s) (bit i % 8 of byte i / 8) is set where green is one below (l + s) / 2.
// Three zero bytes follow, so that a 32-bit load at any byte stays inside.
extern const uint8_t kGreenLowerBits[kGreenPairs / 8 + 3];

inline uint8_t GreenOf(uint32_t largest, uint32_t smallest)
{
    const uint32_t index = GreenIndex(largest, smallest);
    return uint8_t(((largest + smallest) >> 1) - ((kGreenLowerBits[index >> 3] >> (index & 7)) & 1));
}

} // namespace tarnvik

#endif
