// 16-bit samples turned the right way round, for decoders that hand a big-endian file's samples
// through as they are stored instead of in WIC's little-endian order.
#ifndef TARNVIK_COMMAND_WIC_BYTE_SWAP16_H
#define TARNVIK_COMMAND_WIC_BYTE_SWAP16_H

#include <wincodec.h>

namespace tarnvik::pipeline {

// A new source (one reference, the caller's) that gives `source`'s pixels, of `bytesPerPixel`
// bytes of 16-bit samples each, with the two bytes of every sample swapped; null when out of
// memory.
IWICBitmapSource* SwapSampleBytes(IWICBitmapSource* source, unsigned bytesPerPixel);

} // namespace tarnvik::pipeline

#endif
