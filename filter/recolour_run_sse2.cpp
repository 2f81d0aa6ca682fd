// Four pixels at a time in SSE2. SSE2 has no byte shuffle, so pixels are packed into and out of
// 32-bit lanes with integer code; the arithmetic itself is the shared colour model.
#include "colour_model.h"
#include "overlapped_groups.h"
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

// Exactly the 12 bytes of four pixels are read, as three words split into 32-bit lanes.
inline SaturationValue<F32x4> LoadAsHsv(const uint8_t* in)
{
    const __m128i lowByte = _mm_set1_epi32(0xFF);
    uint32_t w0 = Load32(in), w1 = Load32(in + 4), w2 = Load32(in + 8);
    __m128i bgr = _mm_setr_epi32(static_cast<int>(w0 & 0xFFFFFF),
                                 static_cast<int>((w0 >> 24) | ((w1 & 0xFFFF) << 8)),
                                 static_cast<int>((w1 >> 16) | ((w2 & 0xFF) << 16)),
                                 static_cast<int>(w2 >> 8));
    ChannelsFromBytes4 b = ChannelFromByte(_mm_and_si128(bgr, lowByte));
    ChannelsFromBytes4 g = ChannelFromByte(_mm_and_si128(_mm_srli_epi32(bgr, 8), lowByte));
    ChannelsFromBytes4 r = ChannelFromByte(_mm_srli_epi32(bgr, 16));
    return SaturationValueOf<F32x4>(r, g, b);
}

// Hue 210° at the given saturation and value, written as the 12 bytes of four pixels.
inline void StoreAsBlue(const SaturationValue<F32x4>& kept, uint8_t* out)
{
    F32x4 r, g, b;
    BlueChannels(kept, r, g, b);
    __m128i packed = _mm_or_si128(ByteFromChannel(b), _mm_or_si128(_mm_slli_epi32(ByteFromChannel(g), 8),
                                                                   _mm_slli_epi32(ByteFromChannel(r), 16)));
    uint32_t p0 = static_cast<uint32_t>(_mm_cvtsi128_si32(packed));
    uint32_t p1 = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(packed, 4)));
    uint32_t p2 = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(packed, 8)));
    uint32_t p3 = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(packed, 12)));
    Store32(out, p0 | (p1 << 24));
    Store32(out + 4, (p1 >> 8) | (p2 << 16));
    Store32(out + 8, (p2 >> 16) | (p3 << 8));
}

} // namespace

void RecolourRunSse2(const uint8_t* source, uint8_t* destination, size_t pixels)
{
    const size_t done = RecolourOverlappedGroups<SaturationValue<F32x4>, 4, LoadAsHsv, StoreAsBlue>(source, destination, pixels);
    RecolourRunScalar(source + 3 * done, destination + 3 * done, pixels - done);
}

} // namespace tarnvik
