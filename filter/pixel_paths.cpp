// Chooses the fastest pixel path this x86 CPU and its operating system support.
#include "pixel_paths.h"

#include <cpuid.h>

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

bool CpuRunsPath(PixelPath path)
{
    switch (path) {
    case kScalarPath: return true;
    case kTablePath: return true;
    case kAvx2Path: return CpuHasAvx2();
    case kSimd128Path: return false;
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
        path = CpuHasAvx2() ? kAvx2Path : kTablePath;
        __atomic_store_n(&known, path, __ATOMIC_RELAXED);
    }
    return static_cast<PixelPath>(path);
#endif
}

PixelRunFunction RunFunctionFor(PixelPath path)
{
    switch (path) {
    case kAvx2Path: return RecolourRunAvx2;
    case kTablePath: return RecolourRunTable;
    case kScalarPath: case kSimd128Path: break;
    }
    return RecolourRunScalar;
}

ColumnRunFunction ColumnFunctionFor(PixelPath path) { return path == kAvx2Path ? RecolourColumnAvx2 : nullptr; }

} // namespace tarnvik
