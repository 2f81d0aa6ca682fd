// The C surface of tarnvik.wasm that js/tarnvik.js calls: filter objects, Process on the filter's
// rows, the kit's packing from RGB and RGBA rows and back (alpha untouched), and memory.
#include <stdint.h>
#include <stdlib.h>

#include <tarnvik/filter_interface.h>

#include "pixel_paths.h"
#include "row_limits.h"
#include "row_packing.h"

namespace kit = tarnvik::kit;

#define TARNVIK_WASM_EXPORT(name) extern "C" __attribute__((export_name(name)))

namespace {

// 3 and 4 channels are RGB and RGBA; anything else none (null).
bool LayoutOf(int32_t channels, kit::PixelLayout& layout)
{
    if (channels != 3 && channels != 4)
        return false;
    layout = channels == 3 ? kit::PixelLayout::kRgb : kit::PixelLayout::kRgba;
    return true;
}

} // namespace

TARNVIK_WASM_EXPORT("tarnvik_create") FilterInterface* Create() { return CreateInstance(); }

TARNVIK_WASM_EXPORT("tarnvik_delete") void Delete(FilterInterface* filter) { delete filter; }

TARNVIK_WASM_EXPORT("tarnvik_process")
int32_t ProcessRows(FilterInterface* filter, int32_t width, int32_t height, const uint8_t* source, uint8_t* destination)
{
    return filter->Process(width, height, source, destination, 0);
}

// Bytes from one filter row to the next; the JS side sizes its buffers with it.
TARNVIK_WASM_EXPORT("tarnvik_filter_stride") uint32_t FilterStride(int32_t width)
{
    return uint32_t(FilterRowStride(width));
}

// `rows` rows of `width` pixels of `channels` bytes, `stride` bytes apart, into filter rows.
// Returns 0 for a channel count that is neither 3 nor 4.
TARNVIK_WASM_EXPORT("tarnvik_pack")
int32_t Pack(const uint8_t* pixels, uint32_t stride, int32_t channels, int32_t width, int32_t rows, uint8_t* filterRows)
{
    kit::PixelLayout layout;
    if (!LayoutOf(channels, layout))
        return 0;
    kit::PackRows(pixels, stride, layout, width, rows, filterRows);
    return 1;
}

// The filter rows back into `pixels`, in place: alpha keeps the bytes it had there.
TARNVIK_WASM_EXPORT("tarnvik_unpack")
int32_t Unpack(const uint8_t* filterRows, int32_t channels, int32_t width, int32_t rows, uint8_t* pixels, uint32_t stride)
{
    kit::PixelLayout layout;
    if (!LayoutOf(channels, layout))
        return 0;
    kit::UnpackRows(filterRows, layout, width, rows, pixels, stride, pixels, stride);
    return 1;
}

// The kit's limits of the filter's row layout, which the JS side checks and names.
TARNVIK_WASM_EXPORT("tarnvik_max_width") uint32_t MaxWidth() { return uint32_t(kit::kMaxWidth); }
TARNVIK_WASM_EXPORT("tarnvik_max_height") uint32_t MaxHeight() { return uint32_t(kit::kMaxHeight); }
TARNVIK_WASM_EXPORT("tarnvik_max_pixels") uint32_t MaxPixels() { return uint32_t(kit::kMaxPixels); }

TARNVIK_WASM_EXPORT("tarnvik_malloc") void* Allocate(uint32_t size) { return malloc(size); }

TARNVIK_WASM_EXPORT("tarnvik_free") void Free(void* memory) { free(memory); }

// Which pixel path Process takes in this build (the order of PixelPath), for reports.
TARNVIK_WASM_EXPORT("tarnvik_pixel_path") int32_t PixelPathInUse() { return tarnvik::BestPixelPath(); }
