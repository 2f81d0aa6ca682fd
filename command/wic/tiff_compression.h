// Words for a TIFF the system's decoder refuses because of how it is compressed (Wine 8's reads
// no JPEG-compressed TIFF), rather than calling a good file corrupt.
#ifndef TARNVIK_COMMAND_WIC_TIFF_COMPRESSION_H
#define TARNVIK_COMMAND_WIC_TIFF_COMPRESSION_H

#include <wincodec.h>

#include <string>

namespace tarnvik::pipeline {

// "JPEG-compressed TIFF, which the system's codecs cannot read" when `path` is a TIFF whose
// first image is compressed other than in the ways every TIFF decoder reads; else empty (the
// file is then more likely damaged).
std::string UnreadableTiffReason(IWICImagingFactory* factory, const std::wstring& path);

// True when the TIFF `path`'s first image holds signed integer samples (SampleFormat 2), which
// WIC's pixel formats cannot tell from unsigned ones.
bool HasSignedSamples(IWICImagingFactory* factory, const std::wstring& path);

} // namespace tarnvik::pipeline

#endif
