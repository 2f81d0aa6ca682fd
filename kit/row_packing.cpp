// The packing loops, one instance per layout so that the inner loops have no branches.
#include "row_packing.h"

#if defined(__x86_64__) || defined(__i386__)
#include <tmmintrin.h>
#define TARNVIK_KIT_SHUFFLE 1
#endif

namespace tarnvik::kit {
namespace {

template <PixelLayout kLayout> struct Traits;
template <> struct Traits<PixelLayout::kGrey> { enum { kBytes = 1, kBlue = 0, kGreen = 0, kRed = 0, kAlpha = -1 }; };
template <> struct Traits<PixelLayout::kGreyAlpha> { enum { kBytes = 2, kBlue = 0, kGreen = 0, kRed = 0, kAlpha = 1 }; };
template <> struct Traits<PixelLayout::kRgb> { enum { kBytes = 3, kBlue = 2, kGreen = 1, kRed = 0, kAlpha = -1 }; };
template <> struct Traits<PixelLayout::kRgba> { enum { kBytes = 4, kBlue = 2, kGreen = 1, kRed = 0, kAlpha = 3 }; };
template <> struct Traits<PixelLayout::kBgr> { enum { kBytes = 3, kBlue = 0, kGreen = 1, kRed = 2, kAlpha = -1 }; };
template <> struct Traits<PixelLayout::kBgra> { enum { kBytes = 4, kBlue = 0, kGreen = 1, kRed = 2, kAlpha = 3 }; };

#ifdef TARNVIK_KIT_SHUFFLE
// Four-byte pixels (video frames, GEGL, WIC) four at a time through one byte shuffle, on CPUs
// with SSSE3. Each step loads or stores 16 filter bytes of which 12 are its pixels', so steps
// run only while two more pixels follow; the loops return how many pixels they did.
// (Asked while this file's statics are made: the CPU model is filled in first.)
const bool kHaveSsse3 = (__builtin_cpu_init(), __builtin_cpu_supports("ssse3"));

template <class T>
__attribute__((target("ssse3"))) int PackQuads(const uint8_t* in, uint8_t* out, int width)
{
    const __m128i order = _mm_setr_epi8(T::kBlue, T::kGreen, T::kRed, 4 + T::kBlue, 4 + T::kGreen, 4 + T::kRed,
                                        8 + T::kBlue, 8 + T::kGreen, 8 + T::kRed, 12 + T::kBlue, 12 + T::kGreen,
                                        12 + T::kRed, -1, -1, -1, -1);
    int x = 0;
    for (; x + 6 <= width; x += 4) {
        const __m128i quad = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 4 * size_t(x)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 3 * size_t(x)), _mm_shuffle_epi8(quad, order));
    }
    return x;
}

template <class T>
__attribute__((target("ssse3"))) int UnpackQuads(const uint8_t* in, const uint8_t* alpha, uint8_t* out, int width)
{
    alignas(16) int8_t order[16];
    alignas(16) uint8_t alphaMask[16];
    for (int i = 0; i < 4; ++i) {
        order[4 * i + T::kBlue] = int8_t(3 * i);
        order[4 * i + T::kGreen] = int8_t(3 * i + 1);
        order[4 * i + T::kRed] = int8_t(3 * i + 2);
        order[4 * i + T::kAlpha] = -1;
        for (int c = 0; c < 4; ++c)
            alphaMask[4 * i + c] = c == T::kAlpha ? 0xFF : 0;
    }
    const __m128i shuffle = _mm_load_si128(reinterpret_cast<const __m128i*>(order));
    const __m128i mask = _mm_load_si128(reinterpret_cast<const __m128i*>(alphaMask));
    int x = 0;
    for (; x + 6 <= width; x += 4) {
        const __m128i colours = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 3 * size_t(x)));
        const __m128i kept = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(alpha + 4 * size_t(x))), mask);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * size_t(x)),
                         _mm_or_si128(_mm_shuffle_epi8(colours, shuffle), kept));
    }
    return x;
}
#endif

// How many pixels at the start of a row the shuffles did: none for other layouts and CPUs. The
// byte loops do the rest.
template <class T>
int PackedQuads([[maybe_unused]] const uint8_t* in, [[maybe_unused]] uint8_t* out, [[maybe_unused]] int width)
{
#ifdef TARNVIK_KIT_SHUFFLE
    if constexpr (T::kBytes == 4) {
        if (kHaveSsse3)
            return PackQuads<T>(in, out, width);
    }
#endif
    return 0;
}

template <class T>
int UnpackedQuads([[maybe_unused]] const uint8_t* in, [[maybe_unused]] const uint8_t* alpha,
                  [[maybe_unused]] uint8_t* out, [[maybe_unused]] int width)
{
#ifdef TARNVIK_KIT_SHUFFLE
    if constexpr (T::kBytes == 4) {
        if (kHaveSsse3)
            return UnpackQuads<T>(in, alpha, out, width);
    }
#endif
    return 0;
}

template <class T>
void Pack(const uint8_t* pixels, size_t stride, int width, int rows, uint8_t* filterRows)
{
    const size_t filterStride = FilterStride(width);
    for (int y = 0; y < rows; ++y) {
        const uint8_t* in = pixels + size_t(y) * stride;
        uint8_t* out = filterRows + size_t(y) * filterStride;
        const int first = PackedQuads<T>(in, out, width);
        in += size_t(first) * T::kBytes;
        out += size_t(first) * 3;
        for (int x = first; x < width; ++x, in += T::kBytes, out += 3) {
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
        const int first = UnpackedQuads<T>(in, alpha, out, width);
        in += size_t(first) * 3;
        alpha += size_t(first) * T::kBytes;
        out += size_t(first) * T::kBytes;
        for (int x = first; x < width; ++x, in += 3, alpha += T::kBytes, out += T::kBytes) {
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

} // namespace tarnvik::kit
