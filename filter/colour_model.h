// The colour arithmetic of the blue filter, on single-precision channel values: the scalar
// path runs it literally, and the green table is made from it.
#ifndef TARNVIK_COLOUR_MODEL_H
#define TARNVIK_COLOUR_MODEL_H

#include <stdint.h>

#include "constants.h"
#include "toward_zero.h"

namespace tarnvik {
namespace {

// Everything here rounds toward zero (see rounding_mode.h and toward_zero.h). A single operation
// on singles then rounds exactly as the double operation narrowed would; longer expressions are
// carried in double and narrowed once. Internal linkage, so that no differently compiled copy
// can replace another.

inline float ChannelFromByte(uint8_t byte) { return MulSingle(static_cast<float>(byte), kByteToChannel); }

// The product is stored as a single, then converted to an integer, which truncates.
inline uint8_t ByteFromChannel(float c) { return static_cast<uint8_t>(static_cast<int32_t>(MulSingle(c, kChannelToByte))); }

// Saturation and value of a pixel; the hue is always 0, since the caller replaces it.
inline void RgbToHsv(float r, float g, float b, float& h, float& s, float& v)
{
    v = r > g ? r : g;
    v = v > b ? v : b;
    float m = r < g ? r : g;
    m = m < b ? m : b;
    // Black has v == 0 and m == 0: dividing 0 by a positive stand-in there gives s = 0 without
    // a branch and without ever dividing by zero, which would trap in hosts that unmask that
    // exception. Channel values are 0 or at least 1/255, so the stand-in changes nothing else.
    const double divisor = v > 0.0f ? static_cast<double>(v) : 0x1p-1022;
    s = Narrow(DivDouble(SubDouble(v, m), divisor));
    h = 0.0f;
}

// Channel values for hue h in the sector 180° to 240°, the only one the filter uses.
inline void HsvToRgb(float h, float s, float v, float& r, float& g, float& b)
{
    // With s == 0 both products below are exactly v, so grey needs no branch of its own.
    const float x = MulSingle(h, kDegreesToSector);  // exactly 3.5 for 210° toward zero
    const int32_t i = static_cast<int32_t>(x);
    const float f = SubSingle(x, static_cast<float>(i));
    r = Narrow(MulDouble(v, SubDouble(1.0, s)));
    g = Narrow(MulDouble(v, SubDouble(1.0, MulDouble(s, f))));
    b = v;
}

// The whole per-pixel recolouring on channel values: hue 210°, same saturation and value.
inline void RecolourChannels(float r, float g, float b, float& outR, float& outG, float& outB)
{
    float h, s, v;
    RgbToHsv(r, g, b, h, s, v);
    HsvToRgb(kBlueHue, s, v, outR, outG, outB);
}

} // namespace
} // namespace tarnvik

#endif
