// "II" or "MM", 42 (43 for BigTIFF), the first directory's offset in the file's byte order.
#include "tiff_header.h"

namespace tarnvik::pipeline {

bool ReadTiffHeader(IStream* stream, TiffHeader& header)
{
    uint8_t bytes[8] = {};
    ULONG read = 0;
    if (FAILED(stream->Read(bytes, sizeof bytes, &read)) || read != sizeof bytes || bytes[0] != bytes[1] ||
        (bytes[0] != 'I' && bytes[0] != 'M'))
        return false;
    header.bigEndian = bytes[0] == 'M';
    const unsigned magic = header.bigEndian ? unsigned(bytes[2]) << 8 | bytes[3] : unsigned(bytes[3]) << 8 | bytes[2];
    if (magic != 42 && magic != 43)
        return false;
    header.bigTiff = magic == 43;
    header.firstDirectory = 0;
    for (int i = 0; i < 4; ++i)
        header.firstDirectory |= uint32_t(bytes[header.bigEndian ? 7 - i : 4 + i]) << (8 * i);
    return true;
}

} // namespace tarnvik::pipeline
