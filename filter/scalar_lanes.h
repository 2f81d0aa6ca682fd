// Lane operations for one pixel at a time, on which the colour model's templates run. Declared
// before those templates, which find them by ordinary lookup. Internal linkage throughout, so
// that no differently compiled copy can replace another.
#ifndef TARNVIK_SCALAR_LANES_H
#define TARNVIK_SCALAR_LANES_H

#include <stdint.h>

#include "constants.h"

namespace tarnvik {
namespace {

template <class F> struct WideOf;
template <> struct WideOf<float> { typedef double type; };

// A lane value with every lane set to `value`.
template <class T> inline T Splat(float value);
template <> inline float Splat<float>(float value) { return value; }
template <> inline double Splat<double>(float value) { return value; }

inline float Max(float a, float b) { return a > b ? a : b; }
inline float Min(float a, float b) { return a < b ? a : b; }
inline double Widen(float x) { return x; }
inline float Narrow(double x) { return static_cast<float>(x); }
// x, or for x == 0 the smallest normal double (channel values are 0 or at least 1/255).
inline double PositiveDivisor(double x) { return x > 0x1p-1022 ? x : 0x1p-1022; }
// The integer part as a float; conversion to integer truncates, as rounding toward zero does.
inline float WholePart(float x) { return static_cast<float>(static_cast<int32_t>(x)); }

// Bytes to channel values and back, one rounding each.
inline float ChannelFromByte(uint8_t byte) { return static_cast<float>(byte) * kByteToChannel; }
inline uint8_t ByteFromChannel(float c)
{
    return static_cast<uint8_t>(static_cast<int32_t>(c * kChannelToByte));
}

} // namespace
} // namespace tarnvik

#endif
