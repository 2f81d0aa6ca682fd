// The size of a PNG or JPEG image read from its header alone, for the checks that must come
// before WIC opens the file: Wine's PNG and JPEG decoders decode every pixel as they open it.
#ifndef TARNVIK_COMMAND_WIC_HEADER_SIZE_H
#define TARNVIK_COMMAND_WIC_HEADER_SIZE_H

#include <stdint.h>

#include <string>

#include "rules/bmp_structure.h"
#include "rules/gif_structure.h"
#include "rules/png_structure.h"

namespace tarnvik::pipeline {

struct HeaderSize {
    uint64_t width = 0, height = 0;
    uint64_t decodedBytes = 0;  // the frame in the pixel format the system's decoder gives
    int channels = 3;           // of the filter's pixels: grey 1, BGR 3, BGRA 4
    bool png = false;
    png::Structure pngStructure;
    bool gif = false;  // a GIF's screen and first frame, read for gifStructure only
    gif::Structure gifStructure;
    bool tiffTagsFit = true;  // false for a TIFF whose tags claim more than it holds: `damage` says so
    bool bmpSound = true;     // false for a BMP whose indexed pixels the file does not give: `damage` says so
    bool jpeg = false;
    int jpegQuality = 0;  // a JPEG's, estimated from its quantisation tables; 0 when it cannot be
};

// True, with the size, for a file that starts as a PNG or JPEG and whose header gives it; false
// for other files and for headers cut short, which the decoder then reports on. A PNG's chunks
// are walked (`budgetBytes` the most one chunk may hold); for a damaged PNG, or a JPEG whose data
// cannot hold the image its header claims, `damage` is the line the file fails with. A GIF's
// screen and first frame are read into `size` too (false all the same), a TIFF's first
// directory checked (tiffTagsFit), and a BMP's palette and indexed pixels (bmpSound).
bool ReadHeaderSize(const std::wstring& path, uint64_t budgetBytes, HeaderSize& size, std::string& damage);

} // namespace tarnvik::pipeline

#endif
