// Lane operations for eight pixels at a time in AVX2; only the AVX2 file includes this.
// Singles in one register, their doubles in two; every operation mirrors one in scalar_lanes.h.
#ifndef TARNVIK_AVX2_LANES_H
#define TARNVIK_AVX2_LANES_H

#include <immintrin.h>

#include "scalar_lanes.h"

namespace tarnvik {
namespace {

struct F64x8 { __m256d lo, hi; };

// Eight singles, carried both as singles and widened to doubles. Every operation says how to get
// each form cheaply and the compiler keeps only the forms that are used: a saturation narrowed
// toward zero and widened again costs one mask instead of four conversions.
struct F32x8 {
    __m256 v;
    F64x8 wide;
};

inline F64x8 WidenSingles(__m256 x)
{
    return F64x8{_mm256_cvtps_pd(_mm256_castps256_ps128(x)), _mm256_cvtps_pd(_mm256_extractf128_ps(x, 1))};
}
inline F32x8 FromSingles(__m256 x) { return F32x8{x, WidenSingles(x)}; }

// Narrowing toward zero to single precision, kept in double: clear the 29 low significand bits.
// Exact for the values here, which are 0 or normal singles.
inline __m256d KeepSinglePrecision(__m256d x)
{
    return _mm256_and_pd(x, _mm256_castsi256_pd(_mm256_set1_epi64x(int64_t(0xFFFFFFFFE0000000ull))));
}

template <> struct WideOf<F32x8> { typedef F64x8 type; };
template <> inline F32x8 Splat<F32x8>(float value) { return FromSingles(_mm256_set1_ps(value)); }
template <> inline F64x8 Splat<F64x8>(float value)
{
    __m256d d = _mm256_set1_pd(value);
    return F64x8{d, d};
}

inline F32x8 operator*(F32x8 a, F32x8 b) { return FromSingles(_mm256_mul_ps(a.v, b.v)); }
inline F64x8 operator-(F64x8 a, F64x8 b)
{
    return F64x8{_mm256_sub_pd(a.lo, b.lo), _mm256_sub_pd(a.hi, b.hi)};
}
inline F64x8 operator*(F64x8 a, F64x8 b)
{
    return F64x8{_mm256_mul_pd(a.lo, b.lo), _mm256_mul_pd(a.hi, b.hi)};
}
inline F64x8 operator/(F64x8 a, F64x8 b)
{
    return F64x8{_mm256_div_pd(a.lo, b.lo), _mm256_div_pd(a.hi, b.hi)};
}

inline F64x8 Widen(F32x8 x) { return x.wide; }
inline F32x8 Narrow(F64x8 x)
{
    return F32x8{_mm256_set_m128(_mm256_cvtpd_ps(x.hi), _mm256_cvtpd_ps(x.lo)),
                 F64x8{KeepSinglePrecision(x.lo), KeepSinglePrecision(x.hi)}};
}
inline F64x8 PositiveDivisor(F64x8 x)
{
    const __m256d smallest = _mm256_set1_pd(0x1p-1022);
    return F64x8{_mm256_max_pd(x.lo, smallest), _mm256_max_pd(x.hi, smallest)};
}
inline F32x8 WholePart(F32x8 x) { return FromSingles(_mm256_cvtepi32_ps(_mm256_cvttps_epi32(x.v))); }

// Channel values straight from bytes (held in 32-bit lanes), which find their largest and
// smallest on the bytes and become singles only when used as such.
struct ChannelsFromBytes8 {
    __m256i bytes;
    operator F32x8() const
    {
        return FromSingles(_mm256_mul_ps(_mm256_cvtepi32_ps(bytes), _mm256_set1_ps(kByteToChannel)));
    }
};
inline ChannelsFromBytes8 Max(ChannelsFromBytes8 a, ChannelsFromBytes8 b)
{
    return ChannelsFromBytes8{_mm256_max_epi32(a.bytes, b.bytes)};
}
inline ChannelsFromBytes8 Min(ChannelsFromBytes8 a, ChannelsFromBytes8 b)
{
    return ChannelsFromBytes8{_mm256_min_epi32(a.bytes, b.bytes)};
}

// Bytes held in 32-bit lanes to channel values and back. Channel values never exceed 1, so
// the bytes come back in 0-255.
inline ChannelsFromBytes8 ChannelFromByte(__m256i bytes) { return ChannelsFromBytes8{bytes}; }
inline __m256i ByteFromChannel(F32x8 c)
{
    return _mm256_cvttps_epi32(_mm256_mul_ps(c.v, _mm256_set1_ps(kChannelToByte)));
}

} // namespace
} // namespace tarnvik

#endif
