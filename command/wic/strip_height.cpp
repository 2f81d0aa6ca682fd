// Strips cut at the decoder's block boundaries, within the room the memory budget leaves.
#include "strip_height.h"

#include <stdlib.h>

#include <algorithm>

#include "strip_recolourer.h"

namespace tarnvik::pipeline {

size_t StripHeight(size_t stride, size_t height, size_t blockRows, uint64_t rowBytes, uint64_t roomBytes)
{
    const size_t usual = kit::StripRows(stride, height);
    const char* asked = getenv("TARNVIK_STRIP_ROWS");  // a height the tests set, as kit::StripRows reads it
    if (blockRows == 0 || usual >= height || (asked != nullptr && strtol(asked, nullptr, 10) > 0))
        return usual;
    if (usual >= blockRows)
        return std::min(height, usual / blockRows * blockRows);
    // Each halving decodes every block of a row once more; a part no taller than the usual strip
    // gains nothing over it.
    for (size_t parts = 1; (blockRows + parts - 1) / parts > usual; parts *= 2) {
        const size_t rows = std::min(height, (blockRows + parts - 1) / parts);
        if (uint64_t(rows) * rowBytes <= roomBytes)
            return rows;
    }
    return usual;
}

} // namespace tarnvik::pipeline
