// The signatures of the formats the commands look into themselves, and of gzip.
#include "rules/sniff.h"

#include <stdio.h>
#include <string.h>

namespace tarnvik::rules {
namespace {

// The length is compared first, so memcmp never reads past the bytes held. The size is passed in
// because the TIFF signatures contain a zero byte, where strlen would stop.
bool StartsWith(const unsigned char* start, size_t length, const char* signature, size_t size)
{
    return length >= size && memcmp(start, signature, size) == 0;
}

} // namespace

FileKind Sniff(const unsigned char* start, size_t length)
{
    if (StartsWith(start, length, "\x89PNG\r\n\x1a\n", 8))
        return FileKind::kPng;
    if (StartsWith(start, length, "\xff\xd8\xff", 3))
        return FileKind::kJpeg;
    if (StartsWith(start, length, "GIF87a", 6) || StartsWith(start, length, "GIF89a", 6))
        return FileKind::kGif;
    // The byte order mark comes first, then the version in that order: 42 ('*') for classic TIFF,
    // 43 ('+') for BigTIFF.
    if (StartsWith(start, length, "II*\0", 4) || StartsWith(start, length, "MM\0*", 4) ||
        StartsWith(start, length, "II+\0", 4) || StartsWith(start, length, "MM\0+", 4))
        return FileKind::kTiff;
    if (StartsWith(start, length, "\x1f\x8b", 2))
        return FileKind::kGzip;
    return FileKind::kOther;
}

FileKind SniffFile(const std::string& path)
{
    unsigned char start[kSniffBytes];
    FILE* file = fopen(path.c_str(), "rb");
    if (file == nullptr)
        return FileKind::kOther;
    // A file shorter than the buffer is no error: Sniff gets the count read, and an empty file
    // matches no signature.
    const size_t length = fread(start, 1, sizeof start, file);
    fclose(file);
    return Sniff(start, length);
}

} // namespace tarnvik::rules
