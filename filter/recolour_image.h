// The image walk: rows of 24-bit pixels padded to four bytes, recoloured under rounding toward zero.
#ifndef TARNVIK_RECOLOUR_IMAGE_H
#define TARNVIK_RECOLOUR_IMAGE_H

#include <stdint.h>

#include <tarnvik/filter_rows.h>
#include "pixel_paths.h"

namespace tarnvik {

// Recolours a whole image with the given path. `source` may equal `destination`; only pixel
// bytes are written. Zero or negative sizes touch nothing. The caller's rounding mode is
// saved, set toward zero for the whole image and restored.
void RecolourImage(int32_t width, int32_t height, const uint8_t* source, uint8_t* destination,
                   PixelPath path);

} // namespace tarnvik

#endif
