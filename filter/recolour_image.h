// The image walk: rows of 24-bit pixels padded to four bytes, recoloured under rounding toward zero.
#ifndef TARNVIK_RECOLOUR_IMAGE_H
#define TARNVIK_RECOLOUR_IMAGE_H

#include <stdint.h>

#include "pixel_paths.h"

namespace tarnvik {

// Bytes from one row to the next: 3 * width rounded up to a multiple of 4. Computed in 64 bits,
// so that it never wraps; for widths where 32 bits do not wrap it is the same value.
uint64_t RowStride(int32_t width);

// Recolours a whole image with the given path. `source` may equal `destination`; only pixel
// bytes are written. Zero or negative sizes touch nothing. The caller's rounding mode is
// saved, set toward zero for the whole image and restored.
void RecolourImage(int32_t width, int32_t height, const uint8_t* source, uint8_t* destination,
                   PixelPath path);

} // namespace tarnvik

#endif
