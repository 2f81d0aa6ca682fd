// The step every host of the module runs on a block of rows: into the filter's rows (unless they
// already are), through Process, and back into the host's layout.
#ifndef TARNVIK_KIT_RECOLOUR_ROWS_H
#define TARNVIK_KIT_RECOLOUR_ROWS_H

#include <stddef.h>
#include <stdint.h>

#include "filter_module.h"
#include "row_packing.h"

namespace tarnvik::kit {

// True when rows of `layout`, `sourceStride` and `destinationStride` bytes apart go to the filter
// as they are, so that RecolourRows needs no packed copy.
inline bool NeedsNoCopy(PixelLayout layout, int width, size_t sourceStride, size_t destinationStride)
{
    return IsFilterRows(layout, width, sourceStride) && IsFilterRows(layout, width, destinationStride);
}

// Recolours `rows` rows of `width` pixels in `layout` from `source` into `destination` (the same
// memory and stride for work in place) through `filter`. Alpha comes from `source`, grey stays
// grey. `packed` holds FilterStride(width) * rows bytes, unless NeedsNoCopy.
void RecolourRows(FilterObject& filter, const uint8_t* source, size_t sourceStride, uint8_t* destination,
                  size_t destinationStride, PixelLayout layout, int width, int rows, uint8_t* packed);

} // namespace tarnvik::kit

#endif
