// The colour arithmetic of the blue filter, written once for every way of running it.
// Each operation works on a "lane" type (plain float on the scalar path, the source of the green table).
#ifndef TARNVIK_COLOUR_MODEL_H
#define TARNVIK_COLOUR_MODEL_H

#include "constants.h"
#include "scalar_lanes.h"

namespace tarnvik {
namespace {

// Everything here runs with rounding toward zero (see rounding_mode.h). A single
// operation on singles then rounds exactly as the double operation narrowed would;
// longer expressions are carried in double and narrowed once.

// Saturation and value of a pixel; the hue is always 0, since the caller replaces it.
// The channel values may be of a type that remembers the bytes they came from (C): turning a
// byte into a channel value keeps its order, so their largest and smallest can be found on the
// bytes before converting them.
template <class C, class F>
inline void RgbToHsv(C r, C g, C b, F& h, F& s, F& v)
{
    typedef typename WideOf<F>::type D;
    v = Max(Max(r, g), b);
    F m = Min(Min(r, g), b);
    D wideV = Widen(v);
    // Black has v == 0 and m == 0: dividing 0 by a positive stand-in there gives s = 0
    // without ever dividing by zero, which would trap in hosts that unmask that exception.
    s = Narrow((wideV - Widen(m)) / PositiveDivisor(wideV));
    h = Splat<F>(0.0f);
}

// Channel values for hue h in the sector 180° to 240°, the only one the filter uses.
template <class F>
inline void HsvToRgb(F h, F s, F v, F& r, F& g, F& b)
{
    typedef typename WideOf<F>::type D;
    F x = h * Splat<F>(kDegreesToSector);  // exactly 3.5 for 210° toward zero
    F f = Narrow(Widen(x) - Widen(WholePart(x)));
    D one = Splat<D>(1.0);
    D wideV = Widen(v);
    D wideS = Widen(s);
    // With s == 0 both products are exactly v, so grey needs no branch of its own.
    r = Narrow(wideV * (one - wideS));
    g = Narrow(wideV * (one - wideS * Widen(f)));
    b = v;
}

// The whole per-pixel recolouring on channel values: hue 210°, same saturation and value.
template <class C, class F>
inline void RecolourChannels(C r, C g, C b, F& outR, F& outG, F& outB)
{
    F h, s, v;
    RgbToHsv(r, g, b, h, s, v);
    HsvToRgb(Splat<F>(kBlueHue), s, v, outR, outG, outB);
}

} // namespace
} // namespace tarnvik

#endif
