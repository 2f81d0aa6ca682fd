// The image walk: rows in address order, each a run of pixels for the chosen path.
#include "recolour_image.h"

#include <stddef.h>

#include "rounding_mode.h"

namespace tarnvik {
namespace {

// Rows narrower than a vector step would run a pixel at a time on that path. Such images are
// gathered a few rows at a time into a buffer on the stack, recoloured there as one run, and put
// back: every pixel is still read before it is written, and padding is never touched.
const int32_t kNarrowWidth = 8;  // the AVX2 step
const size_t kStagingPixels = 512;

void CopyPixels(uint8_t* to, const uint8_t* from, size_t pixels)
{
    for (size_t i = 0; i < pixels; ++i)
        __builtin_memcpy(to + 3 * i, from + 3 * i, 3);
}

void RecolourNarrowRows(int32_t width, int32_t height, const uint8_t* source, uint8_t* destination,
                        uint64_t stride, PixelRunFunction run)
{
    uint8_t staging[3 * kStagingPixels];
    const size_t rowPixels = static_cast<size_t>(width);
    const int32_t rowsPerBatch = static_cast<int32_t>(kStagingPixels / rowPixels);
    for (int32_t first = 0; first < height; first += rowsPerBatch) {
        const int32_t rows = height - first < rowsPerBatch ? height - first : rowsPerBatch;
        for (int32_t k = 0; k < rows; ++k)
            CopyPixels(staging + 3 * rowPixels * k, source + static_cast<size_t>((first + k) * stride), rowPixels);
        run(staging, staging, rowPixels * static_cast<size_t>(rows));
        for (int32_t k = 0; k < rows; ++k)
            CopyPixels(destination + static_cast<size_t>((first + k) * stride), staging + 3 * rowPixels * k, rowPixels);
    }
}

} // namespace

uint64_t RowStride(int32_t width)
{
    return (static_cast<uint64_t>(static_cast<uint32_t>(width)) * 24 + 31) / 32 * 4;
}

void RecolourImage(int32_t width, int32_t height, const uint8_t* source, uint8_t* destination,
                   PixelPath path)
{
    RoundTowardZeroScope towardZero;
    if (width <= 0 || height <= 0)
        return;
    const PixelRunFunction run = RunFunctionFor(path);
    const uint64_t stride = RowStride(width);
    const uint64_t rowPixels = static_cast<uint64_t>(width);
    if (stride == 3 * rowPixels) {
        // No padding: the rows form one run, which keeps narrow images on the vector path.
        run(source, destination, static_cast<size_t>(rowPixels * static_cast<uint64_t>(height)));
        return;
    }
    if (width < kNarrowWidth && path == kAvx2Path) {
        RecolourNarrowRows(width, height, source, destination, stride, run);
        return;
    }
    for (int32_t row = 0; row < height; ++row) {
        const size_t offset = static_cast<size_t>(static_cast<uint64_t>(row) * stride);
        run(source + offset, destination + offset, static_cast<size_t>(rowPixels));
    }
}

} // namespace tarnvik
