// The flattening libvips' savers do by default (vips_flatten onto a black background).
#include "flatten_alpha.h"

namespace tarnvik::pipeline {

void FlattenOntoBlack(const uint8_t* bgra, size_t stride, int width, int rows, uint8_t* bgr, size_t bgrStride)
{
    for (int y = 0; y < rows; ++y) {
        const uint8_t* in = bgra + size_t(y) * stride;
        uint8_t* out = bgr + size_t(y) * bgrStride;
        for (int x = 0; x < width; ++x, in += 4, out += 3)
            for (int c = 0; c < 3; ++c)
                out[c] = uint8_t(in[c] * in[3] / 255);
    }
}

} // namespace tarnvik::pipeline
