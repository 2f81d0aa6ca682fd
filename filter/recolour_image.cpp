// The image walk: rows in address order, each a run of pixels for the chosen path.
#include "recolour_image.h"

#include <stddef.h>

#include "rounding_mode.h"

namespace tarnvik {
namespace {

// Rows narrower than a vector step would cost a call each for a pixel or two: the table paths
// walk such images row by row in one loop instead.
const int32_t kNarrowWidth = 8;

} // namespace

void RecolourImage(int32_t width, int32_t height, const uint8_t* source, uint8_t* destination,
                   PixelPath path)
{
    RoundTowardZeroScope towardZero;
    if (width <= 0 || height <= 0)
        return;
    const PixelRunFunction run = RunFunctionFor(path);
    const uint64_t stride = FilterRowStride(width);
    const uint64_t rowPixels = static_cast<uint64_t>(width);
    if (stride == 3 * rowPixels) {
        // No padding: the rows form one run, which keeps narrow images on the vector path.
        run(source, destination, static_cast<size_t>(rowPixels * static_cast<uint64_t>(height)));
        return;
    }
    const ColumnRunFunction column = width == 1 ? ColumnFunctionFor(path) : nullptr;
    if (column) {
        column(source, destination, static_cast<uint64_t>(height));
        return;
    }
    if (width < kNarrowWidth && path != kScalarPath) {
        RecolourRowsTable(source, destination, rowPixels, static_cast<uint64_t>(height), stride);
        return;
    }
    for (int32_t row = 0; row < height; ++row) {
        const size_t offset = static_cast<size_t>(static_cast<uint64_t>(row) * stride);
        run(source + offset, destination + offset, static_cast<size_t>(rowPixels));
    }
}

} // namespace tarnvik
