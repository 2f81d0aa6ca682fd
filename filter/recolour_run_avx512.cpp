// Sixteen pixels at a time in AVX-512 (F and BW); this file alone is compiled for AVX-512 and
// runs only where the CPU and the operating system support it. The arithmetic is the shared
// colour model.
#include "avx512_lanes.h"
#include "colour_model.h"
#include "overlapped_groups.h"
#include "pixel_paths.h"

namespace tarnvik {
namespace {

const char z = -128;  // shuffle index that yields 0
const __mmask16 kGroupWords = 0x0FFF;  // the 48 bytes of sixteen pixels, as 32-bit words

// Exactly the 48 bytes of sixteen pixels are read (a masked load touches nothing beyond). Each
// 128-bit lane gets the 12 bytes of four pixels, and one shuffle per channel puts that channel's
// bytes into 32-bit lanes. Shuffles rather than shifts: here the shuffle unit has room to spare
// and the arithmetic units have not.
inline SaturationValue<F32x16> LoadAsHsv(const uint8_t* in)
{
    const __m512i spreadWords = _mm512_setr_epi32(0, 1, 2, 0, 3, 4, 5, 0, 6, 7, 8, 0, 9, 10, 11, 0);
    const __m512i pickB = _mm512_broadcast_i32x4(_mm_setr_epi8(0, z, z, z, 3, z, z, z, 6, z, z, z, 9, z, z, z));
    const __m512i pickG = _mm512_broadcast_i32x4(_mm_setr_epi8(1, z, z, z, 4, z, z, z, 7, z, z, z, 10, z, z, z));
    const __m512i pickR = _mm512_broadcast_i32x4(_mm_setr_epi8(2, z, z, z, 5, z, z, z, 8, z, z, z, 11, z, z, z));
    __m512i pixels = _mm512_permutexvar_epi32(spreadWords, _mm512_maskz_loadu_epi32(kGroupWords, in));
    ChannelsFromBytes16 b = ChannelFromByte(_mm512_shuffle_epi8(pixels, pickB));
    ChannelsFromBytes16 g = ChannelFromByte(_mm512_shuffle_epi8(pixels, pickG));
    ChannelsFromBytes16 r = ChannelFromByte(_mm512_shuffle_epi8(pixels, pickR));
    return SaturationValueOf<F32x16>(r, g, b);
}

// Hue 210° at the given saturation and value, written as the 48 bytes of sixteen pixels.
inline void StoreAsBlue(const SaturationValue<F32x16>& kept, uint8_t* out)
{
    // 12 packed bytes per 128-bit lane, then the four lanes' 48 bytes joined.
    const __m512i packBytes = _mm512_broadcast_i32x4(_mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, z, z, z, z));
    const __m512i joinWords = _mm512_setr_epi32(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, 3, 7, 11, 15);
    F32x16 r, g, b;
    BlueChannels(kept, r, g, b);
    __m512i recoloured = _mm512_or_si512(ByteFromChannel(b),
                                         _mm512_or_si512(_mm512_slli_epi32(ByteFromChannel(g), 8),
                                                         _mm512_slli_epi32(ByteFromChannel(r), 16)));
    __m512i joined = _mm512_permutexvar_epi32(joinWords, _mm512_shuffle_epi8(recoloured, packBytes));
    _mm512_mask_storeu_epi32(out, kGroupWords, joined);
}

} // namespace

void RecolourRunAvx512(const uint8_t* source, uint8_t* destination, size_t pixels)
{
    const size_t done = RecolourOverlappedGroups<SaturationValue<F32x16>, 16, LoadAsHsv, StoreAsBlue>(source, destination, pixels);
    RecolourRunScalar(source + 3 * done, destination + 3 * done, pixels - done);
}

} // namespace tarnvik
