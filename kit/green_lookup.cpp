// The green lookup of every colour pair, from one Process call on an image of the pairs.
#include "green_lookup.h"

#include <algorithm>
#include <new>

#include "row_packing.h"

namespace tarnvik::kit {

bool MakeGreenLookup(FilterObject& filter, std::vector<uint8_t>& table, std::string& error)
{
    const int side = kGreenLookupSide;
    const size_t stride = FilterStride(side);
    std::vector<uint8_t> pairs, recoloured;
    try {
        pairs.resize(stride * side);
        recoloured.resize(stride * side);
        table.resize(size_t(side) * side);
    } catch (const std::bad_alloc&) {
        error = "not enough memory for the green lookup";
        return false;
    }
    // Blue the largest, green and red the smallest: the result depends on the pair alone.
    for (int row = 0; row < side; ++row) {
        for (int column = 0; column < side; ++column) {
            uint8_t* pixel = &pairs[row * stride + 3 * column];
            pixel[0] = uint8_t(std::max(row, column));
            pixel[1] = pixel[2] = uint8_t(std::min(row, column));
        }
    }
    filter.Process(side, side, pairs.data(), recoloured.data());
    for (int row = 0; row < side; ++row) {
        for (int column = 0; column < side; ++column) {
            const uint8_t* in = &pairs[row * stride + 3 * column];
            const uint8_t* out = &recoloured[row * stride + 3 * column];
            if (out[0] != in[0] || out[2] != in[2]) {
                error = "the module gives the pair (" + std::to_string(in[0]) + ", " + std::to_string(in[2]) +
                        ") blue " + std::to_string(out[0]) + " and red " + std::to_string(out[2]) +
                        ", not its largest and smallest byte";
                return false;
            }
            table[size_t(row) * side + column] = out[1];
        }
    }
    return true;
}

} // namespace tarnvik::kit
