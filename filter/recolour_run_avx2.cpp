// Eight pixels at a time in AVX2 through the green table, one gather per eight pixels; this file
// alone is compiled for AVX2 and runs only where the CPU and the operating system support it.
#include <immintrin.h>

#include "green_table.h"
#include "pixel_paths.h"

namespace tarnvik {
namespace {

const char z = -128;  // shuffle index that yields 0

// Exactly the 24 bytes of eight pixels are read and written. Lane 0 holds bytes 0-15 (pixels 0-3
// at 0-11), lane 1 bytes 8-23 (pixels 4-7 at 4-15); one shuffle gives each pixel a 32-bit lane
// 0x00RRGGBB.
inline void RecolourEight(const uint8_t* in, uint8_t* out)
{
    const __m256i spread = _mm256_setr_epi8(0, 1, 2, z, 3, 4, 5, z, 6, 7, 8, z, 9, 10, 11, z,
                                            4, 5, 6, z, 7, 8, 9, z, 10, 11, 12, z, 13, 14, 15, z);
    const __m256i pack = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, z, z, z, z,
                                          0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, z, z, z, z);
    const __m256i joinLanes = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 7);
    const __m256i lowByte = _mm256_set1_epi32(0xFF);
    const __m256i one = _mm256_set1_epi32(1);
    const __m256i bytes = _mm256_set_m128i(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 8)),
                                           _mm_loadu_si128(reinterpret_cast<const __m128i*>(in)));
    const __m256i bgr = _mm256_shuffle_epi8(bytes, spread);
    const __m256i b = _mm256_and_si256(bgr, lowByte);
    const __m256i g = _mm256_and_si256(_mm256_srli_epi32(bgr, 8), lowByte);
    const __m256i r = _mm256_srli_epi32(bgr, 16);
    const __m256i largest = _mm256_max_epu32(_mm256_max_epu32(b, g), r);
    const __m256i smallest = _mm256_min_epu32(_mm256_min_epu32(b, g), r);
    // GreenOf, eight at a time: the bit at GreenIndex = largest * (largest + 1) / 2 + smallest,
    // taken from the 32 bits gathered at its byte, below half the sum.
    const __m256i index = _mm256_add_epi32(
        _mm256_srli_epi32(_mm256_mullo_epi32(largest, _mm256_add_epi32(largest, one)), 1), smallest);
    const __m256i word = _mm256_i32gather_epi32(reinterpret_cast<const int*>(kGreenLowerBits),
                                                _mm256_srli_epi32(index, 3), 1);
    const __m256i lower = _mm256_and_si256(_mm256_srlv_epi32(word, _mm256_and_si256(index, _mm256_set1_epi32(7))), one);
    const __m256i green = _mm256_sub_epi32(_mm256_srli_epi32(_mm256_add_epi32(largest, smallest), 1), lower);
    const __m256i recoloured =
        _mm256_or_si256(largest, _mm256_or_si256(_mm256_slli_epi32(green, 8), _mm256_slli_epi32(smallest, 16)));
    const __m256i joined = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(recoloured, pack), joinLanes);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(joined));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 16), _mm256_extracti128_si256(joined, 1));
}

} // namespace

void RecolourRunAvx2(const uint8_t* source, uint8_t* destination, size_t pixels)
{
    // All eight pixels are loaded before any is stored, so in place is safe.
    size_t done = 0;
    for (; done + 8 <= pixels; done += 8)
        RecolourEight(source + 3 * done, destination + 3 * done);
    RecolourRunTable(source + 3 * done, destination + 3 * done, pixels - done);
}

} // namespace tarnvik
