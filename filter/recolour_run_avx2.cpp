// Eight pixels at a time in AVX2; this file alone is compiled for AVX2 and runs only where the
// CPU and the operating system support it. The arithmetic is the shared colour model.
#include "avx2_lanes.h"
#include "colour_model.h"
#include "pixel_paths.h"

namespace tarnvik {

void RecolourRunAvx2(const uint8_t* source, uint8_t* destination, size_t pixels)
{
    // Lane 0 holds bytes 0-15 of the eight pixels (pixels 0-3 at 0-11), lane 1 bytes 8-23
    // (pixels 4-7 at 4-15). These masks pick one channel into the low byte of 32-bit lanes.
    const char z = -128;  // shuffle index that yields 0
    const __m256i pickB = _mm256_setr_epi8(0, z, z, z, 3, z, z, z, 6, z, z, z, 9, z, z, z,
                                           4, z, z, z, 7, z, z, z, 10, z, z, z, 13, z, z, z);
    const __m256i pickG = _mm256_add_epi8(pickB, _mm256_set1_epi32(1));
    const __m256i pickR = _mm256_add_epi8(pickB, _mm256_set1_epi32(2));
    // And back: the low byte of each lane to its place among 12 packed bytes per 128-bit lane.
    const __m256i placeB = _mm256_setr_epi8(0, z, z, 4, z, z, 8, z, z, 12, z, z, z, z, z, z,
                                            0, z, z, 4, z, z, 8, z, z, 12, z, z, z, z, z, z);
    const __m256i placeG = _mm256_setr_epi8(z, 0, z, z, 4, z, z, 8, z, z, 12, z, z, z, z, z,
                                            z, 0, z, z, 4, z, z, 8, z, z, 12, z, z, z, z, z);
    const __m256i placeR = _mm256_setr_epi8(z, z, 0, z, z, 4, z, z, 8, z, z, 12, z, z, z, z,
                                            z, z, 0, z, z, 4, z, z, 8, z, z, 12, z, z, z, z);
    const __m256i joinLanes = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 7);

    size_t i = 0;
    for (; i + 8 <= pixels; i += 8) {
        // Exactly the 24 bytes of eight pixels, read before anything is written.
        const uint8_t* in = source + 3 * i;
        __m256i bytes = _mm256_set_m128i(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 8)),
                                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(in)));
        F32x8 b = ChannelFromByte(_mm256_shuffle_epi8(bytes, pickB));
        F32x8 g = ChannelFromByte(_mm256_shuffle_epi8(bytes, pickG));
        F32x8 r = ChannelFromByte(_mm256_shuffle_epi8(bytes, pickR));
        RecolourChannels(r, g, b);
        __m256i packed = _mm256_or_si256(_mm256_shuffle_epi8(ByteFromChannel(b), placeB),
                                         _mm256_or_si256(_mm256_shuffle_epi8(ByteFromChannel(g), placeG),
                                                         _mm256_shuffle_epi8(ByteFromChannel(r), placeR)));
        __m256i joined = _mm256_permutevar8x32_epi32(packed, joinLanes);
        uint8_t* out = destination + 3 * i;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(joined));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 16), _mm256_extracti128_si256(joined, 1));
    }
    RecolourRunScalar(source + 3 * i, destination + 3 * i, pixels - i);
}

} // namespace tarnvik
