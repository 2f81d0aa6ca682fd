// The ways of running the per-pixel arithmetic over a run of pixels, and the choice between them.
// Every path writes the same bytes; they differ only in how many pixels one instruction carries.
#ifndef TARNVIK_PIXEL_PATHS_H
#define TARNVIK_PIXEL_PATHS_H

#include <stddef.h>
#include <stdint.h>

namespace tarnvik {

enum PixelPath { kScalarPath, kSse2Path, kAvx2Path, kAvx512Path };

// Recolours `pixels` consecutive 24-bit pixels; `source` may equal `destination`.
// Must run with rounding toward zero.
typedef void (*PixelRunFunction)(const uint8_t* source, uint8_t* destination, size_t pixels);

void RecolourRunScalar(const uint8_t* source, uint8_t* destination, size_t pixels);
void RecolourRunSse2(const uint8_t* source, uint8_t* destination, size_t pixels);
void RecolourRunAvx2(const uint8_t* source, uint8_t* destination, size_t pixels);
void RecolourRunAvx512(const uint8_t* source, uint8_t* destination, size_t pixels);

// True when this CPU and its operating system can run `path`.
bool CpuRunsPath(PixelPath path);
// The widest path this CPU runs.
PixelPath BestPixelPath();
PixelRunFunction RunFunctionFor(PixelPath path);

} // namespace tarnvik

#endif
