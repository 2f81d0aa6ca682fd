// The ways of recolouring a run of pixels, and the choice between them. Every path writes the
// same bytes: the scalar path runs the colour model's arithmetic literally, the others look the
// green byte up in the table that arithmetic made (green_table.h).
#ifndef TARNVIK_PIXEL_PATHS_H
#define TARNVIK_PIXEL_PATHS_H

#include <stddef.h>
#include <stdint.h>

namespace tarnvik {

// The scalar and table paths run everywhere; the vector paths are one per instruction set, each
// built only for its own: AVX2 on x86, SIMD128 on WebAssembly, NEON on AArch64.
enum PixelPath { kScalarPath, kTablePath, kAvx2Path, kSimd128Path, kNeonPath };
const int kPixelPaths = 5;

// The path's name in test and benchmark reports.
inline const char* PixelPathName(PixelPath path)
{
    static const char* const names[kPixelPaths] = {"Scalar", "Table", "Avx2", "Simd128", "Neon"};
    return names[path];
}

// Recolours `pixels` consecutive 24-bit pixels; `source` may equal `destination`.
// Must run with rounding toward zero.
typedef void (*PixelRunFunction)(const uint8_t* source, uint8_t* destination, size_t pixels);
// Recolours an image one pixel wide, rows 4 bytes apart, keeping each row's padding byte.
typedef void (*ColumnRunFunction)(const uint8_t* source, uint8_t* destination, uint64_t height);

void RecolourRunScalar(const uint8_t* source, uint8_t* destination, size_t pixels);
void RecolourRunTable(const uint8_t* source, uint8_t* destination, size_t pixels);
// The table path over whole rows `stride` bytes apart, for images too narrow for the others.
void RecolourRowsTable(const uint8_t* source, uint8_t* destination, size_t width, uint64_t height, uint64_t stride);
// Built for x86 only.
void RecolourRunAvx2(const uint8_t* source, uint8_t* destination, size_t pixels);
void RecolourColumnAvx2(const uint8_t* source, uint8_t* destination, uint64_t height);
// Built into the SIMD128 WebAssembly module only.
void RecolourRunSimd128(const uint8_t* source, uint8_t* destination, size_t pixels);
// Built for AArch64 only.
void RecolourRunNeon(const uint8_t* source, uint8_t* destination, size_t pixels);
void RecolourColumnNeon(const uint8_t* source, uint8_t* destination, uint64_t height);

// True when this CPU and its operating system can run `path`.
bool CpuRunsPath(PixelPath path);
// The fastest path this CPU runs.
PixelPath BestPixelPath();
// The run function of `path`; the table path's for a vector path this build lacks.
PixelRunFunction RunFunctionFor(PixelPath path);
// The path's own walk of an image one pixel wide, or null where it has none.
ColumnRunFunction ColumnFunctionFor(PixelPath path);

// What the instruction set adds (vector_path_x86.cpp, vector_path_arm64.cpp, vector_path_wasm.cpp
// or vector_path_none.cpp): the vector path this CPU runs (kTablePath when none), asked of the
// CPU on each call...
PixelPath CpuVectorPath();
// ...and the functions of a vector path, null for a path this build does not have.
struct VectorPathFunctions {
    PixelRunFunction run;
    ColumnRunFunction column;
};
VectorPathFunctions VectorFunctionsFor(PixelPath path);

} // namespace tarnvik

#endif
