// The pixel paths of the WebAssembly module. An engine without SIMD128 cannot even load a module
// that uses it, so the choice is made per build: the SIMD128 build runs that path, the other the
// table path; whoever loads the module picks the build the engine validates.
#include "pixel_paths.h"

namespace tarnvik {

bool CpuRunsPath(PixelPath path)
{
    switch (path) {
    case kScalarPath: case kTablePath: return true;
#ifdef __wasm_simd128__
    case kSimd128Path: return true;
#else
    case kSimd128Path: return false;
#endif
    case kAvx2Path: return false;
    }
    return false;
}

PixelPath BestPixelPath()
{
#ifdef TARNVIK_FORCED_PIXEL_PATH
    // Test builds of the module pin one path, so that every path meets the same tests.
    return TARNVIK_FORCED_PIXEL_PATH;
#elif defined(__wasm_simd128__)
    return kSimd128Path;
#else
    return kTablePath;
#endif
}

PixelRunFunction RunFunctionFor(PixelPath path)
{
    switch (path) {
#ifdef __wasm_simd128__
    case kSimd128Path: return RecolourRunSimd128;
#endif
    case kTablePath: return RecolourRunTable;
    default: break;
    }
    return RecolourRunScalar;
}

ColumnRunFunction ColumnFunctionFor(PixelPath) { return nullptr; }

} // namespace tarnvik
