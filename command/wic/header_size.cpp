// Reading the size fields of PNG's IHDR chunk and JPEG's frame header, and nothing else.
#include "header_size.h"

#include <stdio.h>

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
    case 0: bytes = deep ? 2 : 1; break;
    case 2: bytes = deep ? 6 : 3; break;
    case 3: bytes = 1; break;
    default: bytes = deep ? 8 : 4; break;
    }
    size.decodedBytes = size.width * size.height * bytes;
    return true;
}

// Markers from the start of the file up to the first frame header (SOF0 to SOF15, less DHT,
// JPG and DAC), which gives the height, the width and the number of components.
bool JpegSize(FILE* file, HeaderSize& size)
{
    unsigned char start[2];
    if (fread(start, 1, 2, file) != 2 || start[0] != 0xFF || start[1] != 0xD8)
        return false;
    for (;;) {
        int marker = fgetc(file);
        if (marker != 0xFF)
            return false;
        while (marker == 0xFF)
            marker = fgetc(file);
        if (marker == EOF || marker == 0xD9 || marker == 0xDA)
            return false;  // no frame header before the image data
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7))
            continue;  // markers without a length
        unsigned char length[2];
        if (fread(length, 1, 2, file) != 2 || BigEndian(length, 2) < 2)
            return false;
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            unsigned char fields[6];
            if (fread(fields, 1, sizeof fields, file) != sizeof fields)
                return false;
            size.height = BigEndian(fields + 1, 2);
            size.width = BigEndian(fields + 3, 2);
            size.decodedBytes = size.width * size.height * (fields[5] == 0 ? 1 : fields[5]);
            return true;
        }
        if (fseek(file, long(BigEndian(length, 2)) - 2, SEEK_CUR) != 0)
            return false;
    }
}

} // namespace

bool ReadHeaderSize(const std::wstring& path, HeaderSize& size)
{
    FILE* file = _wfopen(path.c_str(), L"rb");
    if (file == nullptr)
        return false;
    bool found = PngSize(file, size);
    if (!found) {
        rewind(file);
        found = JpegSize(file, size);
    }
    fclose(file);
    return found;
}
