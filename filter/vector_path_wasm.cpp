// WebAssembly: the SIMD128 path. An engine without SIMD128 cannot even load a module that uses
// it, so the choice is made per build: the SIMD128 build runs that path, the other the table
// path; whoever loads the module picks the build the engine validates.
#include "pixel_paths.h"

namespace tarnvik {

PixelPath CpuVectorPath()
{
#ifdef __wasm_simd128__
    return kSimd128Path;
#else
    return kTablePath;
#endif
}

VectorPathFunctions VectorFunctionsFor(PixelPath path)
{
#ifdef __wasm_simd128__
    if (path == kSimd128Path)
        return VectorPathFunctions{RecolourRunSimd128, nullptr};
#else
    (void)path;
#endif
    return VectorPathFunctions{nullptr, nullptr};
}

} // namespace tarnvik
