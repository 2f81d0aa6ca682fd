// RGBA frames for the frei0r tests, and their check against the exact model: colour bytes
// recoloured, alpha unchanged.
#ifndef TARNVIK_TESTS_RGBA_FRAMES_H
#define TARNVIK_TESTS_RGBA_FRAMES_H

#include <stddef.h>
#include <stdint.h>

#include <vector>

extern "C" {
#include "exact_model.h"
}

namespace rgbaframes {

// Index of the first pixel of `output` that is not `input` through the model with its alpha
// kept, or -1.
inline long FirstWrongPixel(const uint8_t* input, const uint8_t* output, size_t pixels)
{
    for (size_t p = 0; p < pixels; ++p) {
        const uint8_t* in = input + 4 * p;
        const uint8_t* out = output + 4 * p;
        const uint8_t bgr[3] = {in[2], in[1], in[0]};
        uint8_t expected[3];
        ModelRecolour(bgr, expected);
        if (out[0] != expected[2] || out[1] != expected[1] || out[2] != expected[0] || out[3] != in[3])
            return long(p);
    }
    return -1;
}

// Pseudo-random bytes, alpha among them.
inline std::vector<uint8_t> RandomFrame(size_t pixels, uint32_t seed)
{
    std::vector<uint8_t> frame(4 * pixels);
    for (uint8_t& byte : frame) {
        seed = seed * 1664525u + 1013904223u;
        byte = uint8_t(seed >> 24);
    }
    return frame;
}

} // namespace rgbaframes

#endif
