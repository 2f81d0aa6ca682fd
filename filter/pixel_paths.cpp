// Chooses the fastest pixel path this CPU and its operating system support; the CPU checks
// themselves are in the CPU family's vector_path_*.cpp.
#include "pixel_paths.h"

namespace tarnvik {
namespace {

// Asking the CPU is slow (cpuid under virtualisation costs microseconds, as much as a small
// image), so the answer is kept. Threads that race here compute and store the same value; the
// relaxed atomic accesses are plain loads and stores that make the race well-defined.
PixelPath KnownVectorPath()
{
    static int known = -1;
    int path = __atomic_load_n(&known, __ATOMIC_RELAXED);
    if (path < 0) {
        path = CpuVectorPath();
        __atomic_store_n(&known, path, __ATOMIC_RELAXED);
    }
    return static_cast<PixelPath>(path);
}

} // namespace

bool CpuRunsPath(PixelPath path)
{
    if (path == kScalarPath || path == kTablePath)
        return true;
    return path == KnownVectorPath();
}

PixelPath BestPixelPath()
{
#ifdef TARNVIK_FORCED_PIXEL_PATH
    // Test builds of the module pin one path, so that every path meets the same tests.
    return TARNVIK_FORCED_PIXEL_PATH;
#else
    return KnownVectorPath();
#endif
}

PixelRunFunction RunFunctionFor(PixelPath path)
{
    if (path == kScalarPath)
        return RecolourRunScalar;
    const PixelRunFunction vector = path == kTablePath ? nullptr : VectorFunctionsFor(path).run;
    return vector ? vector : RecolourRunTable;
}

ColumnRunFunction ColumnFunctionFor(PixelPath path)
{
    return path == kScalarPath || path == kTablePath ? nullptr : VectorFunctionsFor(path).column;
}

} // namespace tarnvik
