// Eight pixels at a time in AVX2; this file alone is compiled for AVX2 and runs only where the
// CPU and the operating system support it. The arithmetic is the shared colour model.
#include "avx2_lanes.h"
#include "colour_model.h"
#include "overlapped_groups.h"
#include "pixel_paths.h"

namespace tarnvik {
namespace {

const char z = -128;  // shuffle index that yields 0

// Exactly the 24 bytes of eight pixels are read. Lane 0 holds bytes 0-15 (pixels 0-3 at 0-11),
// lane 1 bytes 8-23 (pixels 4-7 at 4-15); one shuffle gives each pixel a 32-bit lane 0x00RRGGBB
// and shifts split it into channels, which keeps the shuffle unit free for the conversions.
inline SaturationValue<F32x8> LoadAsHsv(const uint8_t* in)
{
    const __m256i spread = _mm256_setr_epi8(0, 1, 2, z, 3, 4, 5, z, 6, 7, 8, z, 9, 10, 11, z,
                                            4, 5, 6, z, 7, 8, 9, z, 10, 11, 12, z, 13, 14, 15, z);
    const __m256i lowByte = _mm256_set1_epi32(0xFF);
    __m256i bytes = _mm256_set_m128i(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 8)),
                                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(in)));
    __m256i bgr = _mm256_shuffle_epi8(bytes, spread);
    ChannelsFromBytes8 b = ChannelFromByte(_mm256_and_si256(bgr, lowByte));
    ChannelsFromBytes8 g = ChannelFromByte(_mm256_and_si256(_mm256_srli_epi32(bgr, 8), lowByte));
    ChannelsFromBytes8 r = ChannelFromByte(_mm256_srli_epi32(bgr, 16));
    return SaturationValueOf<F32x8>(r, g, b);
}

// Hue 210° at the given saturation and value, written as the 24 bytes of eight pixels.
inline void StoreAsBlue(const SaturationValue<F32x8>& kept, uint8_t* out)
{
    // 12 packed bytes per 128-bit lane, then the two lanes' 24 bytes joined.
    const __m256i pack = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, z, z, z, z,
                                          0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, z, z, z, z);
    const __m256i joinLanes = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 7);
    F32x8 r, g, b;
    BlueChannels(kept, r, g, b);
    __m256i recoloured = _mm256_or_si256(ByteFromChannel(b),
                                         _mm256_or_si256(_mm256_slli_epi32(ByteFromChannel(g), 8),
                                                         _mm256_slli_epi32(ByteFromChannel(r), 16)));
    __m256i joined = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(recoloured, pack), joinLanes);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(joined));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 16), _mm256_extracti128_si256(joined, 1));
}

} // namespace

void RecolourRunAvx2(const uint8_t* source, uint8_t* destination, size_t pixels)
{
    const size_t done = RecolourOverlappedGroups<SaturationValue<F32x8>, 8, LoadAsHsv, StoreAsBlue>(source, destination, pixels);
    RecolourRunScalar(source + 3 * done, destination + 3 * done, pixels - done);
}

} // namespace tarnvik
