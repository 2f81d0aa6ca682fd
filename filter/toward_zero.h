// The colour model's operations, each rounded toward zero. On x86 the hardware rounds in the mode
// that RoundTowardZeroScope sets, so they are the plain operators. WebAssembly has one rounding
// mode, to nearest: there each operation is rounded to nearest, its exact error is found, and the
// result steps one unit toward zero where rounding went away from it.
#ifndef TARNVIK_TOWARD_ZERO_H
#define TARNVIK_TOWARD_ZERO_H

#include <stdint.h>
#include <string.h>

namespace tarnvik {
namespace {

#if defined(__wasm__)

inline uint64_t BitsOf(double d) { uint64_t u; memcpy(&u, &d, sizeof u); return u; }
inline double DoubleOf(uint64_t u) { double d; memcpy(&d, &u, sizeof d); return d; }
inline uint32_t BitsOf(float f) { uint32_t u; memcpy(&u, &f, sizeof u); return u; }
inline float FloatOf(uint32_t u) { float f; memcpy(&f, &u, sizeof f); return f; }

// `rounded` is the nearest double to an exact value that differs from it by `error`: steps one
// unit toward zero when the exact value lies nearer zero (a unit fewer in the magnitude's bits).
inline double TowardZero(double rounded, double error)
{
    const bool awayFromZero = rounded > 0 ? error < 0 : rounded < 0 && error > 0;
    return awayFromZero ? DoubleOf(BitsOf(rounded) - 1) : rounded;
}

// a = high + low exactly, high holding at most 26 significant bits (Veltkamp's split).
inline void Split(double a, double& high, double& low)
{
    const double t = 134217729.0 * a;  // 2^27 + 1
    high = t - (t - a);
    low = a - high;
}

// The exact error of a * b rounded to nearest (Dekker's product).
inline double ProductError(double a, double b, double product)
{
    double aHigh, aLow, bHigh, bLow;
    Split(a, aHigh, aLow);
    Split(b, bHigh, bLow);
    return ((aHigh * bHigh - product) + aHigh * bLow + aLow * bHigh) + aLow * bLow;
}

inline double SubDouble(double a, double b)
{
    const double d = a - b;  // Knuth's two-sum gives the exact error
    const double bPart = a - d;
    const double error = (a - (d + bPart)) + (bPart - b);
    return TowardZero(d, error);
}

inline double MulDouble(double a, double b)
{
    const double p = a * b;
    return TowardZero(p, ProductError(a, b, p));
}

// q is the nearest quotient; a - q * b, exact, tells on which side of it the true one lies.
inline double DivDouble(double a, double b)
{
    const double q = a / b;
    const double qb = q * b;
    const double remainder = (a - qb) - ProductError(q, b, qb);
    return TowardZero(q, b > 0 ? remainder : -remainder);
}

// Storing a single: the nearest single, one unit nearer zero where it lies beyond the double.
inline float Narrow(double d)
{
    const float f = static_cast<float>(d);
    const bool beyond = f > 0 ? static_cast<double>(f) > d : f < 0 && static_cast<double>(f) < d;
    return beyond ? FloatOf(BitsOf(f) - 1) : f;
}

// Products and differences of singles are exact in double, so one narrowing rounds them right.
inline float MulSingle(float a, float b) { return Narrow(static_cast<double>(a) * b); }
inline float SubSingle(float a, float b) { return Narrow(SubDouble(a, b)); }

#else

inline double SubDouble(double a, double b) { return a - b; }
inline double MulDouble(double a, double b) { return a * b; }
inline double DivDouble(double a, double b) { return a / b; }
inline float Narrow(double d) { return static_cast<float>(d); }
inline float MulSingle(float a, float b) { return a * b; }
inline float SubSingle(float a, float b) { return a - b; }

#endif

} // namespace
} // namespace tarnvik

#endif
