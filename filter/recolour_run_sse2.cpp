// Four pixels at a time in SSE2. SSE2 has no byte shuffle, so pixels are packed into and out of
// 32-bit lanes with integer code; the arithmetic itself is the shared colour model.
#include "colour_model.h"
#include "pixel_paths.h"
#include "sse2_lanes.h"

namespace tarnvik {
namespace {

inline uint32_t Load32(const uint8_t* p)
{
    uint32_t word;
    __builtin_memcpy(&word, p, 4);
    return word;
}

inline void Store32(uint8_t* p, uint32_t word) { __builtin_memcpy(p, &word, 4); }

} // namespace

void RecolourRunSse2(const uint8_t* source, uint8_t* destination, size_t pixels)
{
    const __m128i lowByte = _mm_set1_epi32(0xFF);
    size_t i = 0;
    for (; i + 4 <= pixels; i += 4) {
        // Exactly the 12 bytes of four pixels, read before anything is written.
        const uint8_t* in = source + 3 * i;
        uint32_t w0 = Load32(in), w1 = Load32(in + 4), w2 = Load32(in + 8);
        __m128i bgr = _mm_setr_epi32(static_cast<int>(w0 & 0xFFFFFF),
                                     static_cast<int>((w0 >> 24) | ((w1 & 0xFFFF) << 8)),
                                     static_cast<int>((w1 >> 16) | ((w2 & 0xFF) << 16)),
                                     static_cast<int>(w2 >> 8));
        ChannelsFromBytes4 b = ChannelFromByte(_mm_and_si128(bgr, lowByte));
        ChannelsFromBytes4 g = ChannelFromByte(_mm_and_si128(_mm_srli_epi32(bgr, 8), lowByte));
        ChannelsFromBytes4 r = ChannelFromByte(_mm_srli_epi32(bgr, 16));
        F32x4 outR, outG, outB;
        RecolourChannels(r, g, b, outR, outG, outB);
        __m128i out = _mm_or_si128(ByteFromChannel(outB),
                                   _mm_or_si128(_mm_slli_epi32(ByteFromChannel(outG), 8),
                                                _mm_slli_epi32(ByteFromChannel(outR), 16)));
        uint32_t p0 = static_cast<uint32_t>(_mm_cvtsi128_si32(out));
        uint32_t p1 = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(out, 4)));
        uint32_t p2 = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(out, 8)));
        uint32_t p3 = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(out, 12)));
        uint8_t* o = destination + 3 * i;
        Store32(o, p0 | (p1 << 24));
        Store32(o + 4, (p1 >> 8) | (p2 << 16));
        Store32(o + 8, (p2 >> 16) | (p3 << 8));
    }
    RecolourRunScalar(source + 3 * i, destination + 3 * i, pixels - i);
}

} // namespace tarnvik
