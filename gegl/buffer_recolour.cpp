// The strip walk: GEGL converts each strip to 8-bit R'G'B'(A), the kit's strip recolourer swaps it
// into the filter's rows and back, and deeper formats get back what the filter did not change.
#include "buffer_recolour.h"

#include <string.h>

#include <algorithm>
#include <new>
#include <vector>

namespace tarnvik::gegl {
namespace {

// Rows per strip for `rowBytes` bytes a row: about 4 MB, a whole number of the buffer's tile rows
// when that is more than one, so that no tile is fetched or written back twice.
int StripHeight(GeglBuffer* buffer, size_t rowBytes, int height)
{
    gint tileHeight = 0;
    g_object_get(buffer, "tile-height", &tileHeight, nullptr);
    const int rows = int(kit::StripRows(rowBytes, size_t(height)));
    return tileHeight > 0 && rows > tileHeight ? rows / tileHeight * tileHeight : std::max(rows, 1);
}

int FloorDiv(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// In a deep strip: `result` (float, `channels` a pixel) takes the filter's colours, converted;
// pixels whose 8-bit colour the filter kept, and every alpha, take their own values from `own`.
void KeepUntouched(const uint8_t* before, const uint8_t* after, const float* own, float* result, int channels,
                   size_t pixels)
{
    for (size_t p = 0; p < pixels; ++p, before += channels, after += channels, own += channels, result += channels) {
        if (memcmp(before, after, 3) == 0)
            memcpy(result, own, sizeof(float) * size_t(channels));
        else if (channels == 4)
            result[3] = own[3];
    }
}

} // namespace

const Babl* WorkFormat(const Babl* format)
{
    if (format == nullptr)
        return babl_format("R'G'B'A float");
    const bool alpha = babl_format_has_alpha(format);
    if (babl_format_get_type(format, 0) == babl_type("u8"))
        return babl_format_with_space(alpha ? "R'G'B'A u8" : "R'G'B' u8", format);
    // Deep pixels stay on their own curve, linear or not, so that kept values come back bit for bit.
    const char* model = babl_get_name(babl_format_get_model(format));
    const bool linear = strchr(model, '\'') == nullptr && strchr(model, '~') == nullptr;
    return babl_format_with_space(linear ? (alpha ? "RGBA float" : "RGB float") : (alpha ? "R'G'B'A float" : "R'G'B' float"),
                                  format);
}

bool Recolour(GeglBuffer* source, GeglBuffer* destination, const GeglRectangle& rect, int level, const Babl* format,
              kit::StripRecolourer& filter, StripDone done, void* context, std::string& error) noexcept
{
    try {
        const bool alpha = babl_format_has_alpha(format);
        const kit::PixelLayout layout = alpha ? kit::PixelLayout::kRgba : kit::PixelLayout::kRgb;
        const Babl* bytes = babl_format_with_space(alpha ? "R'G'B'A u8" : "R'G'B' u8", format);
        const bool deep = bytes != format;
        const int channels = kit::BytesPerPixel(layout);
        const size_t stride = size_t(rect.width) * size_t(channels);
        const size_t deepStride = deep ? size_t(rect.width) * size_t(babl_format_get_bytes_per_pixel(format)) : 0;
        const int height = StripHeight(source, deep ? 2 * (stride + deepStride) : stride, rect.height);
        std::vector<uint8_t> strip(stride * size_t(height));
        // Deep formats also keep the strip as it came, in 8 bits and in its own format.
        std::vector<uint8_t> before(deep ? strip.size() : 0);
        std::vector<float> own(deep ? deepStride / sizeof(float) * size_t(height) : 0), result(own.size());
        const Babl* widen = deep ? babl_fish(bytes, format) : nullptr;
        const double scale = 1.0 / double(1 << level);

        for (int y = rect.y; y < rect.y + rect.height;) {
            const int end = std::min(rect.y + rect.height, (FloorDiv(y, height) + 1) * height);
            const GeglRectangle part = {rect.x, y, rect.width, end - y};
            const size_t pixels = size_t(part.width) * size_t(part.height);
            gegl_buffer_get(source, &part, scale, bytes, strip.data(), gint(stride), GEGL_ABYSS_NONE);
            if (deep) {
                memcpy(before.data(), strip.data(), stride * size_t(part.height));
                gegl_buffer_get(source, &part, scale, format, own.data(), gint(deepStride), GEGL_ABYSS_NONE);
            }
            if (!filter.Recolour(strip.data(), stride, layout, part.width, part.height, error))
                return false;
            if (deep) {
                babl_process(widen, strip.data(), result.data(), long(pixels));
                KeepUntouched(before.data(), strip.data(), own.data(), result.data(), channels, pixels);
                gegl_buffer_set(destination, &part, level, format, result.data(), gint(deepStride));
            } else {
                gegl_buffer_set(destination, &part, level, bytes, strip.data(), gint(stride));
            }
            if (done != nullptr && !done(context, end - rect.y, error))
                return false;
            y = end;
        }
        return true;
    } catch (...) {
        // Strip memory (bad_alloc) is all that can throw here; saying so must not throw either.
        try {
            error = "not enough memory for a strip " + std::to_string(rect.width) + " pixels wide";
        } catch (...) {
        }
    }
    return false;
}

} // namespace tarnvik::gegl
