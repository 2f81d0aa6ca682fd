// Chooses the widest pixel path this CPU and its operating system support.
#include "pixel_paths.h"

#include <cpuid.h>

namespace tarnvik {
namespace {

// The operating system saves the 256-bit registers only if XCR0 has both the SSE and AVX bits.
bool OsSavesAvxState()
{
    uint32_t low, high;
    __asm__ __volatile__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    return (low & 0x6) == 0x6;
}

bool CpuHasAvx2()
{
    unsigned a, b, c, d;
    if (!__get_cpuid(1, &a, &b, &c, &d))
        return false;
    const unsigned osxsave = 1u << 27, avx = 1u << 28;
    if ((c & osxsave) == 0 || (c & avx) == 0 || !OsSavesAvxState())
        return false;
    if (__get_cpuid_max(0, 0) < 7)
        return false;
    __cpuid_count(7, 0, a, b, c, d);
    return (b & (1u << 5)) != 0;
}

bool CpuHasSse2()
{
    unsigned a, b, c, d;
    return __get_cpuid(1, &a, &b, &c, &d) && (d & (1u << 26)) != 0;
}

} // namespace

bool CpuRunsPath(PixelPath path)
{
    switch (path) {
    case kScalarPath: return true;
    case kSse2Path: return CpuHasSse2();
    case kAvx2Path: return CpuHasAvx2();
    }
    return false;
}

PixelPath BestPixelPath()
{
#ifdef TARNVIK_FORCED_PIXEL_PATH
    // Test builds of the module pin one path, so that every path meets the same tests.
    return TARNVIK_FORCED_PIXEL_PATH;
#else
    // cpuid is slow (under virtualisation it costs microseconds, as much as a small image),
    // so the answer is kept. Threads that race here compute and store the same value; the
    // relaxed atomic accesses are plain loads and stores that make the race well-defined.
    static int known = -1;
    int path = __atomic_load_n(&known, __ATOMIC_RELAXED);
    if (path < 0) {
        path = CpuHasAvx2() ? kAvx2Path : CpuHasSse2() ? kSse2Path : kScalarPath;
        __atomic_store_n(&known, path, __ATOMIC_RELAXED);
    }
    return static_cast<PixelPath>(path);
#endif
}

PixelRunFunction RunFunctionFor(PixelPath path)
{
    switch (path) {
    case kAvx2Path: return RecolourRunAvx2;
    case kSse2Path: return RecolourRunSse2;
    case kScalarPath: break;
    }
    return RecolourRunScalar;
}

} // namespace tarnvik
