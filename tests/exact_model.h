/* An independent model of the blue filter's pixel arithmetic, in exact integer arithmetic with
 * explicit truncation, for checking every build against. Plain C with 64-bit integers only, so
 * that the 32-bit Windows test host can use it too. Every value is mantissa * 2^exponent. */
#ifndef TARNVIK_EXACT_MODEL_H
#define TARNVIK_EXACT_MODEL_H

#include <stdint.h>

typedef struct {
    uint64_t mantissa;
    int exponent;
} ModelValue;

/* Storing a single toward zero: keep the 24 leading bits, drop the rest. */
static ModelValue ModelNarrow(uint64_t mantissa, int exponent)
{
    ModelValue value;
    while (mantissa >= ((uint64_t)1 << 24)) {
        mantissa >>= 1;
        ++exponent;
    }
    value.mantissa = mantissa;
    value.exponent = exponent;
    return value;
}

/* byte * 0x3B808081, where that single is 0x808081 * 2^-31. */
static ModelValue ModelChannel(uint8_t byte) { return ModelNarrow((uint64_t)byte * 0x808081u, -31); }

/* A value of at most 32 bits at exponent -31, as an integer. */
static uint64_t ModelScaled31(ModelValue v) { return v.mantissa << (v.exponent + 31); }

/* num / den for 0 <= num <= den, den > 0, truncated to 24 bits by long division. */
static ModelValue ModelQuotient(uint64_t num, uint64_t den)
{
    ModelValue q = {0, 0};
    uint64_t rest = num;
    if (num == 0)
        return q;
    q.mantissa = num / den;
    rest = num % den;
    while (q.mantissa < ((uint64_t)1 << 23)) {
        rest <<= 1;
        q.mantissa <<= 1;
        if (rest >= den) {
            q.mantissa |= 1;
            rest -= den;
        }
        --q.exponent;
    }
    return q;
}

/* v * (1 - s * 2^-halvings) narrowed, for s = q.mantissa * 2^q.exponent, q.exponent <= 0. */
static ModelValue ModelScaleDown(ModelValue v, ModelValue s, int halvings)
{
    int exponent = s.exponent - halvings;
    uint64_t one = (uint64_t)1 << -exponent;
    return ModelNarrow(v.mantissa * (one - s.mantissa), v.exponent + exponent);
}

/* floor(c * 255) through a single product narrowed toward zero. */
static uint8_t ModelByte(ModelValue c)
{
    ModelValue product = ModelNarrow(c.mantissa * 255u, c.exponent);
    return (uint8_t)(product.mantissa >> -product.exponent);
}

/* The filter on one pixel: blue, green, red bytes in and out. */
static void ModelRecolour(const uint8_t in[3], uint8_t out[3])
{
    uint8_t hi = in[0], lo = in[0];
    int i;
    ModelValue v, m, s;
    for (i = 1; i < 3; ++i) {
        if (in[i] > hi)
            hi = in[i];
        if (in[i] < lo)
            lo = in[i];
    }
    v = ModelChannel(hi);
    m = ModelChannel(lo);
    s = ModelQuotient(ModelScaled31(v) - ModelScaled31(m), v.mantissa ? ModelScaled31(v) : 1);
    out[0] = ModelByte(v);
    out[1] = ModelByte(ModelScaleDown(v, s, 1)); /* v * (1 - s / 2) */
    out[2] = ModelByte(ModelScaleDown(v, s, 0)); /* v * (1 - s) */
}

#endif
