// The compression and sample format tags, read with the system's own TIFF directory reader.
#include "tiff_compression.h"

#include "tiff_directory.h"

namespace tarnvik::pipeline {

namespace {

// Both functions ask ReadDirectoryNumber for a single tag and turn the number into an answer: a
// sentence about the compression, or whether samples are signed. They keep no state, and each call
// opens the file anew.
const unsigned kCompressionTag = 259, kSampleFormatTag = 339;

} // namespace

std::string UnreadableTiffReason(IWICImagingFactory* factory, const std::wstring& path)
{
    unsigned compression = 0;
    // A BigTIFF ends here as well, since ReadDirectoryNumber refuses it.
    if (!ReadDirectoryNumber(factory, path, kCompressionTag, compression))
        return "";
    std::string name;
    switch (compression) {
    case 1: case 2: case 3: case 4: case 5: case 8: case 32773: case 32946:
        return "";  // none, CCITT, LZW, Deflate, PackBits
    case 6: name = "old-style JPEG"; break;
    case 7: name = "JPEG"; break;
    case 34712: name = "JPEG 2000"; break;
    case 34925: name = "LZMA"; break;
    case 50000: name = "Zstandard"; break;
    case 50001: name = "WebP"; break;
    default: return "TIFF with compression scheme " + std::to_string(compression) + ", which the system's codecs cannot read";
    }
    return name + "-compressed TIFF, which the system's codecs cannot read";
}

bool HasSignedSamples(IWICImagingFactory* factory, const std::wstring& path)
{
    // The read leaves this alone when it fails, and the && then makes a file without the tag count
    // as not signed.
    unsigned format = 1;
    return ReadDirectoryNumber(factory, path, kSampleFormatTag, format) && format == 2;
}

} // namespace tarnvik::pipeline
