// CPU families without a vector path of their own: the table path is the fastest there.
#include "pixel_paths.h"

namespace tarnvik {

PixelPath CpuVectorPath() { return kTablePath; }

VectorPathFunctions VectorFunctionsFor(PixelPath) { return VectorPathFunctions{nullptr, nullptr}; }

} // namespace tarnvik
