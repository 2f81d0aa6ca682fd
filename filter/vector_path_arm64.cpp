// AArch64: the NEON path. Advanced SIMD is part of every ARMv8-A CPU (and of the AArch64 Linux
// ABI), so there is nothing to ask the CPU.
#include "pixel_paths.h"

namespace tarnvik {

PixelPath CpuVectorPath() { return kNeonPath; }

VectorPathFunctions VectorFunctionsFor(PixelPath path)
{
    if (path == kNeonPath)
        return VectorPathFunctions{RecolourRunNeon, RecolourColumnNeon};
    return VectorPathFunctions{nullptr, nullptr};
}

} // namespace tarnvik
