// Lane operations for sixteen pixels at a time in AVX-512 (F and BW); only the AVX-512 file
// includes this. Same forms as avx2_lanes.h, twice as wide.
#ifndef TARNVIK_AVX512_LANES_H
#define TARNVIK_AVX512_LANES_H

#include <immintrin.h>

#include "scalar_lanes.h"

namespace tarnvik {
namespace {

struct F64x16 { __m512d lo, hi; };

// Sixteen singles, carried both as singles and widened to doubles; every operation says how to
// get each form and the compiler keeps only the forms that are used.
struct F32x16 {
    __m512 v;
    F64x16 wide;
};

inline __m256 HighHalf(__m512 x) { return _mm256_castpd_ps(_mm512_extractf64x4_pd(_mm512_castps_pd(x), 1)); }
inline __m512 Join(__m256 low, __m256 high)
{
    return _mm512_castpd_ps(_mm512_insertf64x4(_mm512_castps_pd(_mm512_castps256_ps512(low)), _mm256_castps_pd(high), 1));
}

inline F32x16 FromSingles(__m512 x)
{
    return F32x16{x, F64x16{_mm512_cvtps_pd(_mm512_castps512_ps256(x)), _mm512_cvtps_pd(HighHalf(x))}};
}

// Narrowing toward zero to single precision, kept in double: clear the 29 low significand bits.
// Exact for the values here, which are 0 or normal singles.
inline __m512d KeepSinglePrecision(__m512d x)
{
    return _mm512_castsi512_pd(_mm512_and_si512(_mm512_castpd_si512(x), _mm512_set1_epi64(int64_t(0xFFFFFFFFE0000000ull))));
}

template <> struct WideOf<F32x16> { typedef F64x16 type; };
template <> inline F32x16 Splat<F32x16>(float value) { return FromSingles(_mm512_set1_ps(value)); }
template <> inline F64x16 Splat<F64x16>(float value)
{
    __m512d d = _mm512_set1_pd(value);
    return F64x16{d, d};
}

inline F32x16 operator*(F32x16 a, F32x16 b) { return FromSingles(_mm512_mul_ps(a.v, b.v)); }
inline F64x16 operator-(F64x16 a, F64x16 b) { return F64x16{_mm512_sub_pd(a.lo, b.lo), _mm512_sub_pd(a.hi, b.hi)}; }
inline F64x16 operator*(F64x16 a, F64x16 b) { return F64x16{_mm512_mul_pd(a.lo, b.lo), _mm512_mul_pd(a.hi, b.hi)}; }
inline F64x16 operator/(F64x16 a, F64x16 b) { return F64x16{_mm512_div_pd(a.lo, b.lo), _mm512_div_pd(a.hi, b.hi)}; }

inline F64x16 Widen(F32x16 x) { return x.wide; }
inline F32x16 Narrow(F64x16 x)
{
    return F32x16{Join(_mm512_cvtpd_ps(x.lo), _mm512_cvtpd_ps(x.hi)),
                  F64x16{KeepSinglePrecision(x.lo), KeepSinglePrecision(x.hi)}};
}
inline F64x16 PositiveDivisor(F64x16 x)
{
    const __m512d smallest = _mm512_set1_pd(0x1p-1022);
    return F64x16{_mm512_max_pd(x.lo, smallest), _mm512_max_pd(x.hi, smallest)};
}
inline F32x16 WholePart(F32x16 x) { return FromSingles(_mm512_cvtepi32_ps(_mm512_cvttps_epi32(x.v))); }

// Channel values straight from bytes (held in 32-bit lanes), which find their largest and
// smallest on the bytes and become singles only when used as such.
struct ChannelsFromBytes16 {
    __m512i bytes;
    operator F32x16() const
    {
        return FromSingles(_mm512_mul_ps(_mm512_cvtepi32_ps(bytes), _mm512_set1_ps(kByteToChannel)));
    }
};
inline ChannelsFromBytes16 Max(ChannelsFromBytes16 a, ChannelsFromBytes16 b)
{
    return ChannelsFromBytes16{_mm512_max_epi32(a.bytes, b.bytes)};
}
inline ChannelsFromBytes16 Min(ChannelsFromBytes16 a, ChannelsFromBytes16 b)
{
    return ChannelsFromBytes16{_mm512_min_epi32(a.bytes, b.bytes)};
}

// Bytes held in 32-bit lanes to channel values and back. Channel values never exceed 1, so
// the bytes come back in 0-255.
inline ChannelsFromBytes16 ChannelFromByte(__m512i bytes) { return ChannelsFromBytes16{bytes}; }
inline __m512i ByteFromChannel(F32x16 c)
{
    return _mm512_cvttps_epi32(_mm512_mul_ps(c.v, _mm512_set1_ps(kChannelToByte)));
}

} // namespace
} // namespace tarnvik

#endif
