// The calling thread's whole floating-point control register (MXCSR on x86-64, FPCR on AArch64),
// read and written directly, and the values the tests put there: every rounding mode, alone and
// with the other control bits a host may have set.
#ifndef TARNVIK_TESTS_FP_CONTROL_REGISTER_H
#define TARNVIK_TESTS_FP_CONTROL_REGISTER_H

#include <stdint.h>

#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#define TARNVIK_HAVE_FP_CONTROL_REGISTER 1

namespace fpcontrol {

const char* const kName = "MXCSR";
inline uint64_t Read() { return _mm_getcsr(); }
inline void Write(uint64_t value) { _mm_setcsr(uint32_t(value)); }
// Rounding control is bits 13-14 (0 nearest, 1 down, 2 up, 3 toward zero).
inline uint64_t RoundingBits(uint64_t value) { return value >> 13 & 3; }

// The default masks; flush-to-zero and denormals-are-zero; invalid, division by zero and
// overflow unmasked, as some Windows runtimes leave them (inexact stays masked: all rounding
// arithmetic raises it).
inline std::vector<uint64_t> Values()
{
    std::vector<uint64_t> values;
    for (uint64_t others : {0x1F80u, 0x9FC0u, 0x1900u})
        for (uint64_t rounding = 0; rounding < 4; ++rounding)
            values.push_back(others | rounding << 13);
    return values;
}

} // namespace fpcontrol

#elif defined(__aarch64__)
#define TARNVIK_HAVE_FP_CONTROL_REGISTER 1

namespace fpcontrol {

const char* const kName = "FPCR";
inline uint64_t Read()
{
    uint64_t value;
    __asm__ __volatile__("mrs %0, fpcr" : "=r"(value));
    return value;
}
inline void Write(uint64_t value) { __asm__ __volatile__("msr fpcr, %0" : : "r"(value)); }
// RMode is bits 22-23 (0 nearest, 1 toward plus infinity, 2 toward minus infinity, 3 toward zero).
inline uint64_t RoundingBits(uint64_t value) { return value >> 22 & 3; }

// Every rounding mode alone, and with flush-to-zero (bit 24), default NaN (25) and the
// alternative half-precision format (26).
inline std::vector<uint64_t> Values()
{
    std::vector<uint64_t> values;
    for (uint64_t others : {0x0u, 0x7000000u})
        for (uint64_t rounding = 0; rounding < 4; ++rounding)
            values.push_back(others | rounding << 22);
    return values;
}

} // namespace fpcontrol
#endif

#endif
