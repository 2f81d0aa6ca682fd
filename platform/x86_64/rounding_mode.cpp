// Rounding mode on x86-64 (64-bit Windows and Linux): x86-64 code does its floating point in SSE,
// so MXCSR alone carries the mode. Its rounding bits are set to toward zero and the whole word is
// put back as it was; the x87 unit, which nothing here uses, is left alone. (<fenv.h> would not
// do: glibc's fegetround reads the x87 mode, and MXCSR would come back with that one.)
#include "rounding_mode.h"

#include <xmmintrin.h>

namespace tarnvik {
namespace {

const uint32_t kMxcsrRoundingBits = 0x6000; // 11 = toward zero

} // namespace

SavedRoundingMode EnterRoundTowardZero()
{
    SavedRoundingMode saved = {{_mm_getcsr(), 0}};
    _mm_setcsr(saved.words[0] | kMxcsrRoundingBits);
    return saved;
}

void RestoreRoundingMode(const SavedRoundingMode& saved) { _mm_setcsr(saved.words[0]); }

} // namespace tarnvik
