// Eight pixels at a time in AVX2 through the green table; this file alone is compiled for AVX2
// and runs only where the CPU and the operating system support it.
#include <immintrin.h>

#include "green_table.h"
#include "pixel_paths.h"

namespace tarnvik {
namespace {

const char z = -128;  // shuffle index that yields 0

// The eight 32-bit lanes of a vector as plain integers, for table loads. On x86-64 they leave in
// four 64-bit moves; 32-bit x86 has no 64-bit registers, so they go through the stack there.
class Lanes {
public:
    explicit Lanes(__m256i v)
    {
#if defined(__x86_64__)
        const __m128i low = _mm256_castsi256_si128(v), high = _mm256_extracti128_si256(v, 1);
        pairs_[0] = uint64_t(_mm_cvtsi128_si64(low));
        pairs_[1] = uint64_t(_mm_extract_epi64(low, 1));
        pairs_[2] = uint64_t(_mm_cvtsi128_si64(high));
        pairs_[3] = uint64_t(_mm_extract_epi64(high, 1));
#else
        _mm256_store_si256(reinterpret_cast<__m256i*>(values_), v);
#endif
    }
    uint32_t operator[](int lane) const
    {
#if defined(__x86_64__)
        return uint32_t(pairs_[lane >> 1] >> (32 * (lane & 1)));
#else
        return values_[lane];
#endif
    }

private:
#if defined(__x86_64__)
    uint64_t pairs_[4];
#else
    alignas(32) uint32_t values_[8];
#endif
};

// Four green bytes into the second byte of each 32-bit lane of `blue`.
inline __m128i WithGreen(__m128i blue, const Lanes& at, int first)
{
    blue = _mm_insert_epi8(blue, kGreen[at[first]], 1);
    blue = _mm_insert_epi8(blue, kGreen[at[first + 1]], 5);
    blue = _mm_insert_epi8(blue, kGreen[at[first + 2]], 9);
    return _mm_insert_epi8(blue, kGreen[at[first + 3]], 13);
}

// Eight pixels half way through: their largest and smallest bytes, and where each pixel's green
// byte sits in the table, ready for the loads.
struct Prepared {
    __m256i largest, smallest;
    Lanes at;
};

// From eight pixels, one to each 32-bit lane as 0x??RRGGBB (the top byte is ignored).
inline Prepared Prepare(__m256i bgr)
{
    const __m256i lowByte = _mm256_set1_epi32(0xFF);
    const __m256i one = _mm256_set1_epi32(1);
    // Byte-wise over the lane and its copies shifted by one and two bytes: byte 0 then holds the
    // largest (smallest) of blue, green and red; the other bytes are masked off.
    const __m256i green = _mm256_srli_epi32(bgr, 8), red = _mm256_srli_epi32(bgr, 16);
    const __m256i largest = _mm256_and_si256(_mm256_max_epu8(_mm256_max_epu8(bgr, green), red), lowByte);
    const __m256i smallest = _mm256_and_si256(_mm256_min_epu8(_mm256_min_epu8(bgr, green), red), lowByte);
    const __m256i index = _mm256_add_epi32(
        _mm256_srli_epi32(_mm256_mullo_epi32(largest, _mm256_add_epi32(largest, one)), 1), smallest);
    return Prepared{largest, smallest, Lanes(index)};
}

// The eight recoloured pixels as 0x00RRGGBB lanes. GreenOf, eight at a time: the eight loads are
// plain byte loads, since on the CPUs measured a gather of eight costs more than they do, moves
// and inserts included.
inline __m256i Finish(const Prepared& eight)
{
    const __m256i blueGreen = _mm256_set_m128i(WithGreen(_mm256_extracti128_si256(eight.largest, 1), eight.at, 4),
                                               WithGreen(_mm256_castsi256_si128(eight.largest), eight.at, 0));
    return _mm256_or_si256(blueGreen, _mm256_slli_epi32(eight.smallest, 16));
}

// The 24 bytes of eight pixels, one pixel to each 32-bit lane: lane 0 holds bytes 0-15 (pixels
// 0-3 at 0-11), lane 1 bytes 8-23 (pixels 4-7 at 4-15), and one shuffle spreads them.
inline __m256i LoadEight(const uint8_t* in)
{
    const __m256i spread = _mm256_setr_epi8(0, 1, 2, z, 3, 4, 5, z, 6, 7, 8, z, 9, 10, 11, z,
                                            4, 5, 6, z, 7, 8, 9, z, 10, 11, 12, z, 13, 14, 15, z);
    const __m256i bytes = _mm256_set_m128i(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 8)),
                                           _mm_loadu_si128(reinterpret_cast<const __m128i*>(in)));
    return _mm256_shuffle_epi8(bytes, spread);
}

// The same from one 32-byte load that starts four bytes before the pixels and ends four bytes
// after them: lane 0 holds bytes -4 to 11 (pixels 0-3 at 4-15), lane 1 bytes 12-27 (pixels 4-7
// at 0-11). For steps with bytes of the run on both sides; it saves a load and a lane insert (a
// twentieth of the step).
inline __m256i LoadEightReachingBack(const uint8_t* in)
{
    const __m256i spread = _mm256_setr_epi8(4, 5, 6, z, 7, 8, 9, z, 10, 11, 12, z, 13, 14, 15, z,
                                            0, 1, 2, z, 3, 4, 5, z, 6, 7, 8, z, 9, 10, 11, z);
    return _mm256_shuffle_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(in - 4)), spread);
}

// Each lane's 12 bytes of pixels, packed to the front of the lane.
inline __m256i PackLanes(__m256i recoloured)
{
    const __m256i pack = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, z, z, z, z,
                                          0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, z, z, z, z);
    return _mm256_shuffle_epi8(recoloured, pack);
}

// Writes exactly the 24 bytes of eight recoloured lanes.
inline void StoreEight(__m256i recoloured, uint8_t* out)
{
    const __m256i joinLanes = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 7);
    const __m256i joined = _mm256_permutevar8x32_epi32(PackLanes(recoloured), joinLanes);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(joined));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 16), _mm256_extracti128_si256(joined, 1));
}

// Writes the 24 bytes of eight recoloured lanes as two overlapping 16-byte stores, and four
// bytes of zeros after them: for a step whose next eight pixels have been read already and will
// be written after it. It saves the lane join, a tenth of the step (measured).
inline void StoreEightSpilling(__m256i recoloured, uint8_t* out)
{
    const __m256i packed = PackLanes(recoloured);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(packed));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 12), _mm256_extracti128_si256(packed, 1));
}

} // namespace

void RecolourRunAvx2(const uint8_t* source, uint8_t* destination, size_t pixels)
{
    size_t done = 0;
    if (pixels >= 8) {
        // Software-pipelined: the next eight pixels are read and prepared before these eight
        // are finished, so that one step's table loads overlap the next step's arithmetic (a
        // sixth faster measured). A step writes its own 24 bytes and the first four of the next
        // step's, which were read before and are written again by the next step; the last step
        // writes only its own. Nothing outside the run is read or written, and in place is safe.
        Prepared current = Prepare(LoadEight(source));
        const auto step = [&](__m256i nextEight) {
            const Prepared next = Prepare(nextEight);
            StoreEightSpilling(Finish(current), destination + 3 * done);
            current = next;
        };
        // The next step's 32-byte load also reads this step's last four bytes and four bytes
        // after its own, inside the run while ten more pixels follow it; it ignores them.
        for (; done + 18 <= pixels; done += 8)
            step(LoadEightReachingBack(source + 3 * (done + 8)));
        for (; done + 16 <= pixels; done += 8)
            step(LoadEight(source + 3 * (done + 8)));
        StoreEight(Finish(current), destination + 3 * done);
        done += 8;
    }
    RecolourRunTable(source + 3 * done, destination + 3 * done, pixels - done);
}

void RecolourColumnAvx2(const uint8_t* source, uint8_t* destination, uint64_t height)
{
    // Rows of one pixel are four bytes apart: eight of them fill a vector, a pixel to each lane,
    // and each row's padding byte goes back as the destination had it. The last row may end the
    // buffer at its third byte, so it is never part of a vector.
    const __m256i padding = _mm256_set1_epi32(int(0xFF000000u));
    uint64_t row = 0;
    for (; row + 8 < height; row += 8) {
        const size_t offset = static_cast<size_t>(row * 4);
        const __m256i pixels = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source + offset));
        __m256i* out = reinterpret_cast<__m256i*>(destination + offset);
        const __m256i kept = _mm256_and_si256(_mm256_loadu_si256(out), padding);
        _mm256_storeu_si256(out, _mm256_or_si256(Finish(Prepare(pixels)), kept));
    }
    const size_t offset = static_cast<size_t>(row * 4);
    RecolourRowsTable(source + offset, destination + offset, 1, height - row, 4);
}

} // namespace tarnvik
