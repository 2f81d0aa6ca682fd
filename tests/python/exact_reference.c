/* The exact model of tests/exact_model.h as a small library the Python tests load with ctypes:
 * the reference the package's output is compared with, never the code under test. */
#include <stddef.h>
#include <stdint.h>

#include "exact_model.h"

/* The result of every 24-bit colour: colour c (blue c & 255, green (c >> 8) & 255, red c >> 16)
 * as blue, green, red bytes at out[3 * c]. */
void ReferenceAllColours(uint8_t* out)
{
    uint32_t c;
    for (c = 0; c < (1u << 24); ++c) {
        const uint8_t in[3] = {(uint8_t)c, (uint8_t)(c >> 8), (uint8_t)(c >> 16)};
        ModelRecolour(in, out + 3 * (size_t)c);
    }
}
