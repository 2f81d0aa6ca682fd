// Sixteen pixels at a time in WebAssembly SIMD128: the bytes are sorted into blue, green and red
// lanes by swizzles, the largest and smallest taken lane-wise and woven back as blue and red, and
// the green bytes read from the green table (SIMD128 has no gather: sixteen plain loads).
#include <wasm_simd128.h>

#include "green_table.h"
#include "pixel_paths.h"

namespace tarnvik {
namespace {

// Swizzle indices from 16 lanes: lane i of the result takes byte table[i]; 16 or more gives 0.
struct Indices {
    uint8_t lanes[16];
};

// Channel `channel` (0 to 2) of pixel i comes from byte 3 i + channel of the 48 input bytes:
// from vector `part` (0 to 2) of them, or nowhere.
constexpr Indices Gather(int channel, int part)
{
    Indices result{};
    for (int i = 0; i < 16; ++i) {
        const int byte = 3 * i + channel - 16 * part;
        result.lanes[i] = uint8_t(byte >= 0 && byte < 16 ? byte : 0x80);
    }
    return result;
}

// Byte j of output vector `part` is channel (16 part + j) % 3 of pixel (16 part + j) / 3: from
// that channel's vector when `channel` is it, else nowhere.
constexpr Indices Scatter(int channel, int part)
{
    Indices result{};
    for (int j = 0; j < 16; ++j) {
        const int byte = 16 * part + j;
        result.lanes[j] = uint8_t(byte % 3 == channel ? byte / 3 : 0x80);
    }
    return result;
}

inline v128_t Load(const Indices& indices) { return wasm_v128_load(indices.lanes); }

constexpr Indices kGather[3][3] = {{Gather(0, 0), Gather(0, 1), Gather(0, 2)},
                                   {Gather(1, 0), Gather(1, 1), Gather(1, 2)},
                                   {Gather(2, 0), Gather(2, 1), Gather(2, 2)}};
// Blue's bytes and red's: green's are stored one by one.
constexpr Indices kScatter[2][3] = {{Scatter(0, 0), Scatter(0, 1), Scatter(0, 2)},
                                    {Scatter(2, 0), Scatter(2, 1), Scatter(2, 2)}};

// GreenIndex lane-wise on eight 16-bit lanes: largest (largest + 1) fits 16 bits.
inline v128_t GreenIndices(v128_t largest, v128_t smallest)
{
    const v128_t pairs = wasm_i16x8_mul(largest, wasm_i16x8_add(largest, wasm_i16x8_splat(1)));
    return wasm_i16x8_add(wasm_u16x8_shr(pairs, 1), smallest);
}

} // namespace

void RecolourRunSimd128(const uint8_t* source, uint8_t* destination, size_t pixels)
{
    v128_t gather[3][3], scatter[2][3];
    for (int p = 0; p < 3; ++p) {
        for (int c = 0; c < 3; ++c)
            gather[c][p] = Load(kGather[c][p]);
        for (int c = 0; c < 2; ++c)
            scatter[c][p] = Load(kScatter[c][p]);
    }
    size_t done = 0;
    for (; done + 16 <= pixels; done += 16) {
        const uint8_t* in = source + 3 * done;
        const v128_t part[3] = {wasm_v128_load(in), wasm_v128_load(in + 16), wasm_v128_load(in + 32)};
        v128_t channel[3];
        for (int c = 0; c < 3; ++c)
            channel[c] = wasm_v128_or(wasm_v128_or(wasm_i8x16_swizzle(part[0], gather[c][0]),
                                                   wasm_i8x16_swizzle(part[1], gather[c][1])),
                                      wasm_i8x16_swizzle(part[2], gather[c][2]));
        const v128_t largest = wasm_u8x16_max(wasm_u8x16_max(channel[0], channel[1]), channel[2]);
        const v128_t smallest = wasm_u8x16_min(wasm_u8x16_min(channel[0], channel[1]), channel[2]);

        const v128_t low = GreenIndices(wasm_u16x8_extend_low_u8x16(largest), wasm_u16x8_extend_low_u8x16(smallest));
        const v128_t high = GreenIndices(wasm_u16x8_extend_high_u8x16(largest), wasm_u16x8_extend_high_u8x16(smallest));

        // Blue is the largest byte and red the smallest, woven in with green's bytes left 0;
        // then each green byte is stored straight from the table into its place, which keeps
        // the sixteen loads independent of each other.
        uint8_t* out = destination + 3 * done;
        for (int p = 0; p < 3; ++p)
            wasm_v128_store(out + 16 * p, wasm_v128_or(wasm_i8x16_swizzle(largest, scatter[0][p]),
                                                       wasm_i8x16_swizzle(smallest, scatter[1][p])));
        alignas(16) uint16_t index[16];
        wasm_v128_store(index, low);
        wasm_v128_store(index + 8, high);
        for (int i = 0; i < 16; ++i)
            out[3 * i + 1] = kGreen[index[i]];
    }
    RecolourRunTable(source + 3 * done, destination + 3 * done, pixels - done);
}

} // namespace tarnvik
