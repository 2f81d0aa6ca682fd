// Lane operations for four pixels at a time in SSE2, which every x86 CPU that runs the module has.
// Singles in one register, their doubles in two; every operation mirrors one in scalar_lanes.h.
#ifndef TARNVIK_SSE2_LANES_H
#define TARNVIK_SSE2_LANES_H

#include <emmintrin.h>

#include "scalar_lanes.h"

namespace tarnvik {
namespace {

struct F64x4 { __m128d lo, hi; };

// Four singles, carried both as singles and widened to doubles; as in avx2_lanes.h, every
// operation says how to get each form and the compiler keeps only the forms that are used.
struct F32x4 {
    __m128 v;
    F64x4 wide;
};

inline F32x4 FromSingles(__m128 x)
{
    return F32x4{x, F64x4{_mm_cvtps_pd(x), _mm_cvtps_pd(_mm_movehl_ps(x, x))}};
}

// Narrowing toward zero to single precision, kept in double: clear the 29 low significand bits.
// Exact for the values here, which are 0 or normal singles.
inline __m128d KeepSinglePrecision(__m128d x)
{
    return _mm_and_pd(x, _mm_castsi128_pd(_mm_set1_epi64x(int64_t(0xFFFFFFFFE0000000ull))));
}

template <> struct WideOf<F32x4> { typedef F64x4 type; };
template <> inline F32x4 Splat<F32x4>(float value) { return FromSingles(_mm_set1_ps(value)); }
template <> inline F64x4 Splat<F64x4>(float value)
{
    __m128d d = _mm_set1_pd(value);
    return F64x4{d, d};
}

inline F32x4 operator*(F32x4 a, F32x4 b) { return FromSingles(_mm_mul_ps(a.v, b.v)); }
inline F64x4 operator-(F64x4 a, F64x4 b) { return F64x4{_mm_sub_pd(a.lo, b.lo), _mm_sub_pd(a.hi, b.hi)}; }
inline F64x4 operator*(F64x4 a, F64x4 b) { return F64x4{_mm_mul_pd(a.lo, b.lo), _mm_mul_pd(a.hi, b.hi)}; }
inline F64x4 operator/(F64x4 a, F64x4 b) { return F64x4{_mm_div_pd(a.lo, b.lo), _mm_div_pd(a.hi, b.hi)}; }

inline F64x4 Widen(F32x4 x) { return x.wide; }
inline F32x4 Narrow(F64x4 x)
{
    return F32x4{_mm_movelh_ps(_mm_cvtpd_ps(x.lo), _mm_cvtpd_ps(x.hi)),
                 F64x4{KeepSinglePrecision(x.lo), KeepSinglePrecision(x.hi)}};
}
inline F64x4 PositiveDivisor(F64x4 x)
{
    const __m128d smallest = _mm_set1_pd(0x1p-1022);
    return F64x4{_mm_max_pd(x.lo, smallest), _mm_max_pd(x.hi, smallest)};
}
inline F32x4 WholePart(F32x4 x) { return FromSingles(_mm_cvtepi32_ps(_mm_cvttps_epi32(x.v))); }

// Channel values straight from bytes (held in 32-bit lanes), which find their largest and
// smallest on the bytes and become singles only when used as such. SSE2 has no 32-bit max, but
// the 16-bit one is exact on lanes that hold 0-255.
struct ChannelsFromBytes4 {
    __m128i bytes;
    operator F32x4() const
    {
        return FromSingles(_mm_mul_ps(_mm_cvtepi32_ps(bytes), _mm_set1_ps(kByteToChannel)));
    }
};
inline ChannelsFromBytes4 Max(ChannelsFromBytes4 a, ChannelsFromBytes4 b)
{
    return ChannelsFromBytes4{_mm_max_epi16(a.bytes, b.bytes)};
}
inline ChannelsFromBytes4 Min(ChannelsFromBytes4 a, ChannelsFromBytes4 b)
{
    return ChannelsFromBytes4{_mm_min_epi16(a.bytes, b.bytes)};
}

// Bytes held in 32-bit lanes to channel values and back. Channel values never exceed 1, so
// the bytes come back in 0-255.
inline ChannelsFromBytes4 ChannelFromByte(__m128i bytes) { return ChannelsFromBytes4{bytes}; }
inline __m128i ByteFromChannel(F32x4 c) { return _mm_cvttps_epi32(_mm_mul_ps(c.v, _mm_set1_ps(kChannelToByte))); }

} // namespace
} // namespace tarnvik

#endif
