// Image files whose headers lie about their size: small PNGs and JPEGs claiming far more pixels
// than their data holds, for the checks made from the header.
#ifndef TARNVIK_TESTS_COMMAND_LYING_HEADERS_H
#define TARNVIK_TESTS_COMMAND_LYING_HEADERS_H

#include <stdint.h>

#include <string>

#include <gtest/gtest.h>

namespace {

uint32_t Crc32(const std::string& bytes)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

// An RGB PNG whose header, checksum and all, claims `width` x `height` pixels (interlaced when
// asked), followed by the small image's own data.
std::string PngClaiming(const std::string& png, uint32_t width, uint32_t height, bool interlaced = false)
{
    std::string header = png.substr(0, 33);
    for (int i = 0; i < 4; ++i) {
        header[16 + i] = char(width >> (24 - 8 * i));
        header[20 + i] = char(height >> (24 - 8 * i));
    }
    header[28] = interlaced ? 1 : 0;
    const uint32_t crc = Crc32(header.substr(12, 17));
    for (int i = 0; i < 4; ++i)
        header[29 + i] = char(crc >> (24 - 8 * i));
    return header + png.substr(33);  // the small image's own data follows
}

// A JPEG whose frame header claims `width` x `height` pixels, followed by the small image's data.
std::string JpegClaiming(std::string jpeg, uint16_t width, uint16_t height)
{
    for (size_t at = 0; at + 9 < jpeg.size(); ++at) {
        const unsigned char marker = static_cast<unsigned char>(jpeg[at + 1]);
        if (static_cast<unsigned char>(jpeg[at]) == 0xFF && (marker == 0xC0 || marker == 0xC2)) {
            jpeg[at + 5] = char(height >> 8);
            jpeg[at + 6] = char(height);
            jpeg[at + 7] = char(width >> 8);
            jpeg[at + 8] = char(width);
            return jpeg;
        }
    }
    ADD_FAILURE() << "no frame header";
    return jpeg;
}

} // namespace

#endif
