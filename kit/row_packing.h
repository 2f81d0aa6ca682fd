// Rows of the pixel layouts image libraries hand out, packed into the filter's rows (24-bit
// blue, green, red, FilterRowStride apart) and back. Written once for every host of the module.
#ifndef TARNVIK_KIT_ROW_PACKING_H
#define TARNVIK_KIT_ROW_PACKING_H

#include <stddef.h>
#include <stdint.h>

#include <tarnvik/filter_rows.h>

namespace tarnvik::kit {

// Bytes in memory order. Grey goes to the filter as three equal channels and comes back as one
// (the filter leaves greys unchanged); alpha never goes to the filter and is kept.
enum class PixelLayout { kGrey, kGreyAlpha, kRgb, kRgba, kBgr, kBgra };

int BytesPerPixel(PixelLayout layout);

// The filter's stride as a size, for buffers.
inline size_t FilterStride(int width) { return size_t(FilterRowStride(width)); }

// Packs `rows` rows of `width` pixels, `stride` bytes apart, into `filterRows`.
void PackRows(const uint8_t* pixels, size_t stride, PixelLayout layout, int width, int rows, uint8_t* filterRows);

// Writes the filter's `filterRows` back as `layout` into `destination`, taking alpha from
// `source` (rows `sourceStride` apart). `source` may equal `destination`: alpha then stays.
void UnpackRows(const uint8_t* filterRows, PixelLayout layout, int width, int rows, const uint8_t* source,
                size_t sourceStride, uint8_t* destination, size_t destinationStride);

// True when rows of this layout and stride already are the filter's rows.
inline bool IsFilterRows(PixelLayout layout, int width, size_t stride)
{
    return layout == PixelLayout::kBgr && stride == FilterStride(width);
}

} // namespace tarnvik::kit

#endif
