// The eight bytes a TIFF file starts with: its byte order and where its first directory is.
#ifndef TARNVIK_COMMAND_WIC_TIFF_HEADER_H
#define TARNVIK_COMMAND_WIC_TIFF_HEADER_H

#include <stdint.h>
#include <wincodec.h>

namespace tarnvik::pipeline {

struct TiffHeader {
    bool bigEndian = false;
    bool bigTiff = false;          // 64-bit offsets; firstDirectory is then not read
    uint32_t firstDirectory = 0;  // a byte offset into the file
};

// Reads the header from the start of `stream`, leaving the stream after it; false when the file
// is no TIFF.
bool ReadTiffHeader(IStream* stream, TiffHeader& header);

} // namespace tarnvik::pipeline

#endif
