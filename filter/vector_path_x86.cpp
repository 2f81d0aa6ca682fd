// x86 (32- and 64-bit): the AVX2 path, where cpuid says the CPU has it and the operating
// system saves its registers.
#include <cpuid.h>

#include "pixel_paths.h"

namespace tarnvik {
namespace {

// Which register states the operating system saves: XCR0, or 0 when XGETBV is not there.
uint32_t OsSavedState()
{
    unsigned a, b, c, d;
    const unsigned osxsave = 1u << 27;
    if (!__get_cpuid(1, &a, &b, &c, &d) || (c & osxsave) == 0)
        return 0;
    uint32_t low, high;
    __asm__ __volatile__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    return low;
}

// Feature bits of cpuid leaf 7 (EBX), or 0 without that leaf.
unsigned ExtendedFeatures()
{
    unsigned a, b, c, d;
    if (__get_cpuid_max(0, 0) < 7)
        return 0;
    __cpuid_count(7, 0, a, b, c, d);
    return b;
}

bool CpuHasAvx2()
{
    unsigned a, b, c, d;
    const unsigned avx = 1u << 28;
    const uint32_t sseAndAvxState = 0x6;
    return __get_cpuid(1, &a, &b, &c, &d) && (c & avx) != 0 &&
           (OsSavedState() & sseAndAvxState) == sseAndAvxState && (ExtendedFeatures() & (1u << 5)) != 0;
}

} // namespace

PixelPath CpuVectorPath() { return CpuHasAvx2() ? kAvx2Path : kTablePath; }

VectorPathFunctions VectorFunctionsFor(PixelPath path)
{
    if (path == kAvx2Path)
        return VectorPathFunctions{RecolourRunAvx2, RecolourColumnAvx2};
    return VectorPathFunctions{nullptr, nullptr};
}

} // namespace tarnvik
