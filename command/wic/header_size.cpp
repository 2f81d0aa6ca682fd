// The size fields of PNG's IHDR chunk, and of JPEG's frame header through the marker walk.
#include "header_size.h"

#include <stdio.h>

#include "jpeg_structure.h"

namespace tarnvik::pipeline {

namespace {

uint64_t BigEndian(const unsigned char* bytes, int count)
{
    uint64_t value = 0;
    for (int i = 0; i < count; ++i)
        value = (value << 8) | bytes[i];
    return value;
}

// IHDR is the first chunk: width, height, bit depth and colour type at bytes 16 to 25.
bool PngSize(FILE* file, HeaderSize& size)
{
    unsigned char header[26];
    const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (fread(header, 1, sizeof header, file) != sizeof header)
        return false;
    for (int i = 0; i < 8; ++i)
        if (header[i] != signature[i])
            return false;
    size.width = BigEndian(header + 16, 4);
    size.height = BigEndian(header + 20, 4);
    const bool deep = header[24] > 8;
    // Bytes per pixel of Wine's output formats: grey (or palette index), BGR, BGRA, 16-bit
    // grey, RGB and RGBA; grey with alpha comes out as BGRA.
    uint64_t bytes = 4;
    switch (header[25]) {
    case 0: bytes = deep ? 2 : 1; size.channels = 1; break;
    case 2: bytes = deep ? 6 : 3; break;
    case 3: bytes = 1; break;
    default: bytes = deep ? 8 : 4; size.channels = 4; break;
    }
    size.decodedBytes = size.width * size.height * bytes;
    return true;
}

} // namespace

bool ReadHeaderSize(const std::wstring& path, HeaderSize& size, std::string& damage)
{
    FILE* file = _wfopen(path.c_str(), L"rb");
    if (file == nullptr)
        return false;
    bool found = PngSize(file, size);
    JpegFrame frame;
    if (!found) {
        rewind(file);
        found = WalkJpeg(file, true, frame, damage);
        size.width = frame.width;
        size.height = frame.height;
        size.decodedBytes = frame.width * frame.height * uint64_t(frame.components == 0 ? 1 : frame.components);
        size.channels = frame.components == 1 ? 1 : 3;
    }
    fclose(file);
    return found;
}

} // namespace tarnvik::pipeline
