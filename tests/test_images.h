// Images the tests share: every 24-bit colour once, the extremes row, and padded buffers with
// guard bytes. The case tables shared with the Windows host are in test_cases.h.
#ifndef TARNVIK_TEST_IMAGES_H
#define TARNVIK_TEST_IMAGES_H

#include <stddef.h>
#include <stdint.h>

#include <vector>

extern "C" {
#include "exact_model.h"
#include <tarnvik/filter_rows.h>
#include "test_cases.h"
}

namespace testimages {

// 4096 x 4096 pixels, colour number i at pixel i: blue = i & 255, green = i >> 8 & 255, red = i >> 16.
const int kAllColoursSide = 4096;

inline std::vector<uint8_t> AllColours()
{
    std::vector<uint8_t> image(size_t(3) << 24);
    for (uint32_t i = 0; i < (1u << 24); ++i) {
        image[3 * size_t(i)] = uint8_t(i);
        image[3 * size_t(i) + 1] = uint8_t(i >> 8);
        image[3 * size_t(i) + 2] = uint8_t(i >> 16);
    }
    return image;
}

// Each (largest, smallest) byte pair once, as one row (see test_cases.h).
inline std::vector<uint8_t> ExtremesRow()
{
    std::vector<uint8_t> row(3 * size_t(kExtremesPixels));
    FillExtremesRow(row.data());
    return row;
}

inline size_t StrideOf(int width) { return size_t(FilterRowStride(width)); }

// A filled padded image with guard bytes after it; pixel bytes pseudo-random, padding and
// guard bytes a known pattern that a well-behaved routine never changes.
struct PaddedImage {
    int width, height;
    size_t stride;
    std::vector<uint8_t> bytes;  // stride * height + kGuard
    static const size_t kGuard = 64;

    PaddedImage(int w, int h, uint32_t seed)
        : width(w), height(h), stride(StrideOf(w)), bytes(StrideOf(w) * size_t(h) + kGuard)
    {
        for (size_t i = 0; i < bytes.size(); ++i) {
            seed = seed * 1664525u + 1013904223u;
            bytes[i] = IsPixelByte(i) ? uint8_t(seed >> 24) : uint8_t(0xA5 ^ i);
        }
    }
    bool IsPixelByte(size_t offset) const
    {
        return offset < stride * size_t(height) && offset % stride < size_t(3) * size_t(width);
    }
    uint8_t* data() { return bytes.data(); }
};

} // namespace testimages

#endif
