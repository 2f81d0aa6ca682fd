// Pack, Process, unpack: written once for the strip recolourer and the libvips filter step.
#include "recolour_rows.h"

namespace tarnvik::kit {

void RecolourRows(FilterObject& filter, const uint8_t* source, size_t sourceStride, uint8_t* destination,
                  size_t destinationStride, PixelLayout layout, int width, int rows, uint8_t* packed)
{
    if (NeedsNoCopy(layout, width, sourceStride, destinationStride)) {
        filter.Process(width, rows, source, destination);
        return;
    }
    PackRows(source, sourceStride, layout, width, rows, packed);
    filter.Process(width, rows, packed, packed);
    UnpackRows(packed, layout, width, rows, source, sourceStride, destination, destinationStride);
}

} // namespace tarnvik::kit
