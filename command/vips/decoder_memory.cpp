// Estimates, from the header alone, of the memory a libvips loader holds for the whole image.
// They err high, so that an image refused for its memory would have needed it.
#include "decoder_memory.h"

#include <string.h>

namespace tarnvik::pipeline {
namespace {

// Loaders whose libraries decode the whole page into buffers of their own, and how many times
// the decoded page they hold at once (in halves; with alpha, for libheif), measured on 4- and
// 9-megapixel images with four threads as peak resident memory less that of the same pixels
// streamed: libheif keeps its planes and the converted image (2.3 times an RGB page, 3.1 times
// an RGBA one), libwebp and libjxl their own pixels and the copy handed over (up to 2.3 times),
// OpenJPEG its samples (1.9 times).
const struct {
    const char* loader;
    uint64_t halves, halvesWithAlpha;
} kWholeImageLoaders[] = {{"heifload", 6, 7}, {"webpload", 6, 6}, {"jxlload", 6, 6}, {"jp2kload", 5, 5}};

bool StartsWith(const char* text, const char* start) { return strncmp(text, start, strlen(start)) == 0; }

bool Flag(VipsImage* header, const char* name)
{
    int value = 0;
    return vips_image_get_typeof(header, name) != 0 && vips_image_get_int(header, name, &value) == 0 && value != 0;
}

// Whole 8 x 8 blocks, as JPEG stores them (one 16-pixel MCU more, at most, for subsampling).
uint64_t Blocks(uint64_t side) { return (side + 15) / 16 * 2; }

// A tiled TIFF read in sequence: libvips caches two rows of tiles across the image, and decodes
// tiles beside them (measured: 8192 x 8192 RGB in 4096 x 4096 tiles peaked 261 MB above the
// process's start, 4096 x 12288 198 MB, 16384 x 8192 453 MB: two rows and two tiles err high).
uint64_t TileCacheHolds(const tiff::Directories& tiff, uint64_t width, uint64_t height, uint64_t pixelBytes)
{
    const uint64_t tileWidth = tiff.tileWidth, tileHeight = tiff.tileHeight;
    if (tileWidth == 0 || tileHeight == 0)
        return 0;
    const uint64_t tile = tileWidth * tileHeight * pixelBytes;
    const uint64_t across = (width + tileWidth - 1) / tileWidth, down = (height + tileHeight - 1) / tileHeight;
    return (down < 2 ? down : 2) * across * tile + 2 * tile;
}

} // namespace

uint64_t DecoderHolds(VipsImage* header, const tiff::Directories& tiff)
{
    const char* loader = nullptr;
    if (!vips_image_get_typeof(header, VIPS_META_LOADER) || vips_image_get_string(header, VIPS_META_LOADER, &loader))
        return 0;
    // Pages and frames are decoded one at a time.
    const uint64_t width = uint64_t(header->Xsize), height = uint64_t(vips_image_get_page_height(header));
    const uint64_t wholeImage = width * height * uint64_t(header->Bands) * uint64_t(vips_format_sizeof(header->BandFmt));
    if (StartsWith(loader, "jpegload")) {
        if (!Flag(header, "interlaced"))
            return 0;
        // libjpeg keeps 64 two-byte coefficients per block of each component for a progressive
        // file; a subsampled chroma component has at most half the blocks of the first.
        const char* subsampling = nullptr;
        // "4:4:4" and CMYK's "4:4:4:4" are not subsampled.
        const bool subsampled = vips_image_get_typeof(header, "jpeg-chroma-subsample") &&
                                vips_image_get_string(header, "jpeg-chroma-subsample", &subsampling) == 0 &&
                                !StartsWith(subsampling, "4:4:4");
        const uint64_t fullComponent = Blocks(width) * Blocks(height) * 64 * 2;
        const uint64_t others = uint64_t(header->Bands > 1 ? header->Bands - 1 : 0);
        return fullComponent + others * (subsampled ? fullComponent / 2 : fullComponent);
    }
    if (StartsWith(loader, "tiffload"))
        return TileCacheHolds(tiff, width, height, uint64_t(header->Bands) * uint64_t(vips_format_sizeof(header->BandFmt)));
    if (StartsWith(loader, "pngload"))
        return Flag(header, "interlaced") ? wholeImage : 0;
    if (StartsWith(loader, "gifload"))
        return width * height * 5;  // the frame composited as RGBA, and its indices
    for (const auto& whole : kWholeImageLoaders)
        if (StartsWith(loader, whole.loader))
            return wholeImage * (vips_image_hasalpha(header) ? whole.halvesWithAlpha : whole.halves) / 2;
    return 0;
}

} // namespace tarnvik::pipeline
