// One pixel at a time through the green table: the path for every x86 CPU, and the tail of the
// AVX2 path. Blue takes the largest byte, red the smallest, green what the table gives the pair.
#include "green_table.h"
#include "pixel_paths.h"

namespace tarnvik {

void RecolourRunTable(const uint8_t* source, uint8_t* destination, size_t pixels)
{
    for (size_t i = 0; i < pixels; ++i) {
        const uint8_t* in = source + 3 * i;
        const uint32_t b = in[0], g = in[1], r = in[2];
        // One comparison at a time, which compiles to conditional moves: photos and noise alike
        // would mispredict branches here on most pixels.
        uint32_t largest = b > g ? b : g, smallest = b < g ? b : g;
        largest = largest > r ? largest : r;
        smallest = smallest < r ? smallest : r;
        uint8_t* out = destination + 3 * i;
        out[0] = uint8_t(largest);
        out[1] = GreenOf(largest, smallest);
        out[2] = uint8_t(smallest);
    }
}

} // namespace tarnvik
