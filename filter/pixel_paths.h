// The ways of recolouring a run of pixels, and the choice between them. Every path writes the
// same bytes: the scalar path runs the colour model's arithmetic literally, the others look the
// green byte up in the table that arithmetic made (green_table.h).
#ifndef TARNVIK_PIXEL_PATHS_H
#define TARNVIK_PIXEL_PATHS_H

#include <stddef.h>
#include <stdint.h>

namespace tarnvik {

// The vector paths are one per instruction set: AVX2 on x86, SIMD128 on WebAssembly.
enum PixelPath { kScalarPath, kTablePath, kAvx2Path, kSimd128Path };

// Recolours `pixels` consecutive 24-bit pixels; `source` may equal `destination`.
// Must run with rounding toward zero.
typedef void (*PixelRunFunction)(const uint8_t* source, uint8_t* destination, size_t pixels);

void RecolourRunScalar(const uint8_t* source, uint8_t* destination, size_t pixels);
void RecolourRunTable(const uint8_t* source, uint8_t* destination, size_t pixels);
void RecolourRunAvx2(const uint8_t* source, uint8_t* destination, size_t pixels);
void RecolourRunSimd128(const uint8_t* source, uint8_t* destination, size_t pixels);
// The table path over whole rows `stride` bytes apart, for images too narrow for the others.
void RecolourRowsTable(const uint8_t* source, uint8_t* destination, size_t width, uint64_t height, uint64_t stride);
// The AVX2 path over an image one pixel wide (rows 4 bytes apart), eight rows at a time.
void RecolourColumnAvx2(const uint8_t* source, uint8_t* destination, uint64_t height);
typedef void (*ColumnRunFunction)(const uint8_t* source, uint8_t* destination, uint64_t height);

// True when this CPU and its operating system can run `path`.
bool CpuRunsPath(PixelPath path);
// The fastest path this CPU runs.
PixelPath BestPixelPath();
PixelRunFunction RunFunctionFor(PixelPath path);
// The path's own walk of an image one pixel wide, or null where it has none.
ColumnRunFunction ColumnFunctionFor(PixelPath path);

} // namespace tarnvik

#endif
