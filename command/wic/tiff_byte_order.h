// Big-endian TIFF with 16-bit samples: Wine 8's TIFF decoder hands their samples through in the
// file's byte order instead of WIC's little-endian one, so that each is read low byte high.
#ifndef TARNVIK_COMMAND_WIC_TIFF_BYTE_ORDER_H
#define TARNVIK_COMMAND_WIC_TIFF_BYTE_ORDER_H

#include <wincodec.h>

#include <string>

namespace tarnvik::pipeline {

// Bytes per pixel of a format whose samples are 16 bits each, else 0.
unsigned BytesOf16BitSamples(const WICPixelFormatGUID& format);

// True when the file is a TIFF written big-endian ("MM").
bool IsBigEndianTiff(IWICImagingFactory* factory, const std::wstring& path);

// True when this system's TIFF decoder leaves big-endian 16-bit samples unswapped, found out once
// per process by decoding a one-pixel file of that kind.
bool DecoderLeavesSamplesBigEndian(IWICImagingFactory* factory);

} // namespace tarnvik::pipeline

#endif
