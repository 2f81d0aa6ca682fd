// The packing loops, one instance per layout so that the inner loops have no branches.
#include "row_packing.h"

#if defined(__x86_64__) || defined(__i386__)
#include <tmmintrin.h>
#elif defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif

namespace tarnvik::kit {
namespace {

// Three- and four-byte pixels go through one byte shuffle, five or four at a time, where the CPU
// or engine has one: SSSE3 on x86 (asked at run time), SIMD128 in the WebAssembly build made with it.
#if defined(__x86_64__) || defined(__i386__)
#define TARNVIK_KIT_SHUFFLE __attribute__((target("ssse3")))
typedef __m128i Bytes16;
TARNVIK_KIT_SHUFFLE inline Bytes16 Load16(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
TARNVIK_KIT_SHUFFLE inline void Store16(void* p, Bytes16 v) { _mm_storeu_si128(static_cast<__m128i*>(p), v); }
// Lane i takes byte order[i] of v, or 0 where order[i] is negative.
TARNVIK_KIT_SHUFFLE inline Bytes16 Shuffle16(Bytes16 v, Bytes16 order) { return _mm_shuffle_epi8(v, order); }
TARNVIK_KIT_SHUFFLE inline Bytes16 And16(Bytes16 a, Bytes16 b) { return _mm_and_si128(a, b); }
TARNVIK_KIT_SHUFFLE inline Bytes16 Or16(Bytes16 a, Bytes16 b) { return _mm_or_si128(a, b); }
#elif defined(__wasm_simd128__)
#define TARNVIK_KIT_SHUFFLE
typedef v128_t Bytes16;
inline Bytes16 Load16(const void* p) { return wasm_v128_load(p); }
inline void Store16(void* p, Bytes16 v) { wasm_v128_store(p, v); }
inline Bytes16 Shuffle16(Bytes16 v, Bytes16 order) { return wasm_i8x16_swizzle(v, order); }
inline Bytes16 And16(Bytes16 a, Bytes16 b) { return wasm_v128_and(a, b); }
inline Bytes16 Or16(Bytes16 a, Bytes16 b) { return wasm_v128_or(a, b); }
#endif


template <PixelLayout kLayout> struct Traits;
template <> struct Traits<PixelLayout::kGrey> { enum { kBytes = 1, kBlue = 0, kGreen = 0, kRed = 0, kAlpha = -1 }; };
template <> struct Traits<PixelLayout::kGreyAlpha> { enum { kBytes = 2, kBlue = 0, kGreen = 0, kRed = 0, kAlpha = 1 }; };
template <> struct Traits<PixelLayout::kRgb> { enum { kBytes = 3, kBlue = 2, kGreen = 1, kRed = 0, kAlpha = -1 }; };
template <> struct Traits<PixelLayout::kRgba> { enum { kBytes = 4, kBlue = 2, kGreen = 1, kRed = 0, kAlpha = 3 }; };
template <> struct Traits<PixelLayout::kBgr> { enum { kBytes = 3, kBlue = 0, kGreen = 1, kRed = 2, kAlpha = -1 }; };
template <> struct Traits<PixelLayout::kBgra> { enum { kBytes = 4, kBlue = 0, kGreen = 1, kRed = 2, kAlpha = 3 }; };

#ifdef TARNVIK_KIT_SHUFFLE
// Each step loads or stores 16 bytes of which the first 12 (four-byte pixels) or 15 (three-byte
// ones) are its pixels', so steps run only while two more pixels follow; the loops return how many
// pixels they did.
#if defined(__x86_64__) || defined(__i386__)
// (Asked while this file's statics are made: the CPU model is filled in first.)
const bool kHaveShuffle = (__builtin_cpu_init(), __builtin_cpu_supports("ssse3"));
#else
const bool kHaveShuffle = true;
#endif

template <class T> constexpr int kStepPixels = T::kBytes == 4 ? 4 : 5;

template <class T>
TARNVIK_KIT_SHUFFLE int PackSteps(const uint8_t* in, uint8_t* out, int width)
{
    alignas(16) int8_t order[16];
    for (int lane = 0; lane < 16; ++lane)
        order[lane] = -1;
    for (int i = 0; i < kStepPixels<T>; ++i) {
        order[3 * i] = int8_t(T::kBytes * i + T::kBlue);
        order[3 * i + 1] = int8_t(T::kBytes * i + T::kGreen);
        order[3 * i + 2] = int8_t(T::kBytes * i + T::kRed);
    }
    const Bytes16 shuffle = Load16(order);
    int x = 0;
    for (; x + kStepPixels<T> + 2 <= width; x += kStepPixels<T>)
        Store16(out + 3 * size_t(x), Shuffle16(Load16(in + T::kBytes * size_t(x)), shuffle));
    return x;
}

// With three-byte pixels the 16th byte stored is the next step's (or the byte loop's) to write.
template <class T>
TARNVIK_KIT_SHUFFLE int UnpackSteps(const uint8_t* in, const uint8_t* alpha, uint8_t* out, int width)
{
    alignas(16) int8_t order[16];
    alignas(16) uint8_t alphaMask[16];
    for (int lane = 0; lane < 16; ++lane) {
        order[lane] = -1;
        alphaMask[lane] = T::kAlpha >= 0 && lane % 4 == T::kAlpha ? 0xFF : 0;
    }
    for (int i = 0; i < kStepPixels<T>; ++i) {
        order[T::kBytes * i + T::kBlue] = int8_t(3 * i);
        order[T::kBytes * i + T::kGreen] = int8_t(3 * i + 1);
        order[T::kBytes * i + T::kRed] = int8_t(3 * i + 2);
    }
    const Bytes16 shuffle = Load16(order);
    const Bytes16 mask = Load16(alphaMask);
    int x = 0;
    for (; x + kStepPixels<T> + 2 <= width; x += kStepPixels<T>) {
        Bytes16 pixels = Shuffle16(Load16(in + 3 * size_t(x)), shuffle);
        if (T::kAlpha >= 0)
            pixels = Or16(pixels, And16(Load16(alpha + 4 * size_t(x)), mask));
        Store16(out + T::kBytes * size_t(x), pixels);
    }
    return x;
}
#endif

// How many pixels at the start of a row the shuffles did: none for grey and on other CPUs. The
// byte loops do the rest.
template <class T>
int PackedSteps([[maybe_unused]] const uint8_t* in, [[maybe_unused]] uint8_t* out, [[maybe_unused]] int width)
{
#ifdef TARNVIK_KIT_SHUFFLE
    if constexpr (T::kBytes >= 3) {
        if (kHaveShuffle)
            return PackSteps<T>(in, out, width);
    }
#endif
    return 0;
}

template <class T>
int UnpackedSteps([[maybe_unused]] const uint8_t* in, [[maybe_unused]] const uint8_t* alpha,
                  [[maybe_unused]] uint8_t* out, [[maybe_unused]] int width)
{
#ifdef TARNVIK_KIT_SHUFFLE
    if constexpr (T::kBytes >= 3) {
        if (kHaveShuffle)
            return UnpackSteps<T>(in, alpha, out, width);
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
        const int first = PackedSteps<T>(in, out, width);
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
        const int first = UnpackedSteps<T>(in, alpha, out, width);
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
