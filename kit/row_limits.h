// The largest images the filter's row layout is used for: rows of 3 bytes a pixel padded to 4
// bytes, whose stride and offsets every host computes in 32-bit ints and sizes.
#ifndef TARNVIK_KIT_ROW_LIMITS_H
#define TARNVIK_KIT_ROW_LIMITS_H

#include <stdint.h>

namespace tarnvik::kit {

// No row wider: its stride (about 48 MB) and a strip's byte count stay far inside 32 bits.
const uint64_t kMaxWidth = uint64_t(1) << 24;
// No image taller: row offsets and counts stay far inside the 32-bit ints hosts keep them in.
const uint64_t kMaxHeight = uint64_t(1) << 24;
// No image of more pixels (about 32768 x 32768): its filter rows (3 GB) fit a 32-bit size.
const uint64_t kMaxPixels = uint64_t(1) << 30;

} // namespace tarnvik::kit

#endif
