// The packing loops, one instance per layout so that the inner loops have no branches.
#include "row_packing.h"

namespace kit {
namespace {

template <PixelLayout kLayout> struct Traits;
template <> struct Traits<PixelLayout::kGrey> { enum { kBytes = 1, kBlue = 0, kGreen = 0, kRed = 0, kAlpha = -1 }; };
template <> struct Traits<PixelLayout::kGreyAlpha> { enum { kBytes = 2, kBlue = 0, kGreen = 0, kRed = 0, kAlpha = 1 }; };
template <> struct Traits<PixelLayout::kRgb> { enum { kBytes = 3, kBlue = 2, kGreen = 1, kRed = 0, kAlpha = -1 }; };
template <> struct Traits<PixelLayout::kRgba> { enum { kBytes = 4, kBlue = 2, kGreen = 1, kRed = 0, kAlpha = 3 }; };
template <> struct Traits<PixelLayout::kBgr> { enum { kBytes = 3, kBlue = 0, kGreen = 1, kRed = 2, kAlpha = -1 }; };
template <> struct Traits<PixelLayout::kBgra> { enum { kBytes = 4, kBlue = 0, kGreen = 1, kRed = 2, kAlpha = 3 }; };

template <class T>
void Pack(const uint8_t* pixels, size_t stride, int width, int rows, uint8_t* filterRows)
{
    const size_t filterStride = FilterStride(width);
    for (int y = 0; y < rows; ++y) {
        const uint8_t* in = pixels + size_t(y) * stride;
        uint8_t* out = filterRows + size_t(y) * filterStride;
        for (int x = 0; x < width; ++x, in += T::kBytes, out += 3) {
            out[0] = in[T::kBlue];
            out[1] = in[T::kGreen];
            out[2] = in[T::kRed];
        }
    }
}

template <class T>
void Unpack(const uint8_t* filterRows, int width, int rows, const uint8_t* source, size_t sourceStride,
            uint8_t* destination, size_t destinationStride)
{
    const bool grey = T::kBytes <= 2;
    const size_t filterStride = FilterStride(width);
    for (int y = 0; y < rows; ++y) {
        const uint8_t* in = filterRows + size_t(y) * filterStride;
        const uint8_t* alpha = source + size_t(y) * sourceStride;
        uint8_t* out = destination + size_t(y) * destinationStride;
        for (int x = 0; x < width; ++x, in += 3, alpha += T::kBytes, out += T::kBytes) {
            if (grey) {
                out[0] = in[0];
            } else {
                out[T::kBlue] = in[0];
                out[T::kGreen] = in[1];
                out[T::kRed] = in[2];
            }
            if (T::kAlpha >= 0)
                out[T::kAlpha] = alpha[T::kAlpha];
        }
    }
}

// Calls `body` with the traits of `layout`.
template <class Body>
void ForLayout(PixelLayout layout, Body body)
{
    switch (layout) {
    case PixelLayout::kGrey: body(Traits<PixelLayout::kGrey>()); break;
    case PixelLayout::kGreyAlpha: body(Traits<PixelLayout::kGreyAlpha>()); break;
    case PixelLayout::kRgb: body(Traits<PixelLayout::kRgb>()); break;
    case PixelLayout::kRgba: body(Traits<PixelLayout::kRgba>()); break;
    case PixelLayout::kBgr: body(Traits<PixelLayout::kBgr>()); break;
    case PixelLayout::kBgra: body(Traits<PixelLayout::kBgra>()); break;
    }
}

} // namespace

int BytesPerPixel(PixelLayout layout)
{
    switch (layout) {
    case PixelLayout::kGrey: return 1;
    case PixelLayout::kGreyAlpha: return 2;
    case PixelLayout::kRgb: case PixelLayout::kBgr: return 3;
    default: return 4;
    }
}

void PackRows(const uint8_t* pixels, size_t stride, PixelLayout layout, int width, int rows, uint8_t* filterRows)
{
    ForLayout(layout, [&](auto traits) { Pack<decltype(traits)>(pixels, stride, width, rows, filterRows); });
}

void UnpackRows(const uint8_t* filterRows, PixelLayout layout, int width, int rows, const uint8_t* source,
                size_t sourceStride, uint8_t* destination, size_t destinationStride)
{
    ForLayout(layout, [&](auto traits) {
        Unpack<decltype(traits)>(filterRows, width, rows, source, sourceStride, destination, destinationStride);
    });
}

} // namespace kit
