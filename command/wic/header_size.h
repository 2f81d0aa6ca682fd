// The size of a PNG or JPEG image read from its header alone, for the checks that must come
// before WIC opens the file: Wine's PNG and JPEG decoders decode every pixel as they open it.
#ifndef TARNVIK_COMMAND_WIC_HEADER_SIZE_H
#define TARNVIK_COMMAND_WIC_HEADER_SIZE_H

#include <stdint.h>

#include <string>

namespace tarnvik::pipeline {

struct HeaderSize {
    uint64_t width = 0, height = 0;
    uint64_t decodedBytes = 0;  // the frame in the pixel format the system's decoder gives
    int channels = 3;           // of the filter's pixels: grey 1, BGR 3, BGRA 4
};

// True, with the size, for a file that starts as a PNG or JPEG and whose header gives it; false
// for other files and for headers cut short, which the decoder then reports on. For a JPEG,
// `damage` says why its data cannot hold the image its header claims, when it cannot.
bool ReadHeaderSize(const std::wstring& path, HeaderSize& size, std::string& damage);

} // namespace tarnvik::pipeline

#endif
