// Alpha flattened onto black for encoders that hold no alpha, with libvips' arithmetic, so that
// colours hidden under transparent pixels do not show and both commands write the same pixels.
#ifndef TARNVIK_COMMAND_WIC_FLATTEN_ALPHA_H
#define TARNVIK_COMMAND_WIC_FLATTEN_ALPHA_H

#include <stddef.h>
#include <stdint.h>

namespace tarnvik::pipeline {

// `rows` rows of `width` BGRA pixels, `stride` bytes apart, into BGR rows `bgrStride` apart:
// each channel times alpha over 255, rounded down.
void FlattenOntoBlack(const uint8_t* bgra, size_t stride, int width, int rows, uint8_t* bgr, size_t bgrStride);

} // namespace tarnvik::pipeline

#endif
