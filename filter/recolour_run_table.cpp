// One pixel at a time through the green table: the path for CPUs without a vector path, and the
// tail of the vector paths. Blue takes the largest byte, red the smallest, green what the table
// gives the pair.
#include "green_table.h"
#include "pixel_paths.h"

namespace tarnvik {

namespace {

inline void RecolourPixel(const uint8_t* in, uint8_t* out)
{
    const uint32_t b = in[0], g = in[1], r = in[2];
    // One comparison at a time, which compiles to conditional moves: photos and noise alike
    // would mispredict branches here on most pixels.
    uint32_t largest = b > g ? b : g, smallest = b < g ? b : g;
    largest = largest > r ? largest : r;
    smallest = smallest < r ? smallest : r;
    out[0] = uint8_t(largest);
    out[1] = GreenOf(largest, smallest);
    out[2] = uint8_t(smallest);
}

} // namespace

void RecolourRunTable(const uint8_t* source, uint8_t* destination, size_t pixels)
{
    for (size_t i = 0; i < pixels; ++i)
        RecolourPixel(source + 3 * i, destination + 3 * i);
}

void RecolourRowsTable(const uint8_t* source, uint8_t* destination, size_t width, uint64_t height, uint64_t stride)
{
    for (uint64_t row = 0; row < height; ++row) {
        const size_t offset = static_cast<size_t>(row * stride);
        for (size_t i = 0; i < width; ++i)
            RecolourPixel(source + offset + 3 * i, destination + offset + 3 * i);
    }
}

} // namespace tarnvik
