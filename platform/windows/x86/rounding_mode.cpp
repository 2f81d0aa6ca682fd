// Rounding mode on x86 (32-bit Windows, x86-64): the x87 control word and MXCSR each carry one,
// and a host may have set either alone. Both are set to toward zero and both are put back exactly
// as they were, so no other bit ever changes (<fenv.h> reports the x87 mode alone).
#include "rounding_mode.h"

#include <xmmintrin.h>

namespace tarnvik {
namespace {

const uint16_t kX87RoundingBits = 0x0C00;   // 11 = toward zero
const uint32_t kMxcsrRoundingBits = 0x6000; // 11 = toward zero

uint16_t ReadX87ControlWord()
{
    uint16_t word;
    __asm__ __volatile__("fnstcw %0" : "=m"(word));
    return word;
}

void WriteX87ControlWord(uint16_t word) { __asm__ __volatile__("fldcw %0" : : "m"(word)); }

} // namespace

SavedRoundingMode EnterRoundTowardZero()
{
    SavedRoundingMode saved = {{ReadX87ControlWord(), _mm_getcsr()}};
    WriteX87ControlWord(static_cast<uint16_t>(saved.words[0] | kX87RoundingBits));
    _mm_setcsr(saved.words[1] | kMxcsrRoundingBits);
    return saved;
}

void RestoreRoundingMode(const SavedRoundingMode& saved)
{
    WriteX87ControlWord(static_cast<uint16_t>(saved.words[0]));
    _mm_setcsr(saved.words[1]);
}

} // namespace tarnvik
