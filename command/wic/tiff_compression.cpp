// The compression and sample format tags read with the system's own TIFF directory reader.
#include "tiff_compression.h"

#include <wincodecsdk.h>
#include <wrl/client.h>

#include "tiff_header.h"

namespace tarnvik::pipeline {

using Microsoft::WRL::ComPtr;

namespace {

// Answers questions about a TIFF from single tags of its first directory. Both queries go through
// ReadShortTag, which opens the file afresh, takes the byte order and directory offset from the
// header, and lets WIC's directory reader find the tag. A tag that cannot be read gives an empty
// reason or false, so callers learn nothing rather than something wrong.
const unsigned kCompressionTag = 259, kSampleFormatTag = 339;

// The first directory's short tag `tag`; false when it cannot be read.
bool ReadShortTag(IWICImagingFactory* factory, const std::wstring& path, unsigned tag, unsigned& result)
{
    ComPtr<IWICStream> stream;
    TiffHeader header;
    if (FAILED(factory->CreateStream(&stream)) || FAILED(stream->InitializeFromFilename(path.c_str(), GENERIC_READ)) ||
        !ReadTiffHeader(stream.Get(), header) || header.bigTiff)
        return false;
    LARGE_INTEGER at;
    // The offset counts from the start of the file, so the seek is absolute wherever the header
    // reader left the stream.
    at.QuadPart = header.firstDirectory;
    ComPtr<IWICMetadataReader> directory;
    ComPtr<IWICPersistStream> persist;
    // CoCreateInstance, since Wine's factory does not make metadata readers.
    if (FAILED(stream->Seek(at, STREAM_SEEK_SET, nullptr)) ||
        FAILED(CoCreateInstance(CLSID_WICIfdMetadataReader, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&directory))) ||
        FAILED(directory.As(&persist)) ||
        FAILED(persist->LoadEx(stream.Get(), nullptr,
                               header.bigEndian ? WICPersistOptionBigEndian : WICPersistOptionLittleEndian)))
        return false;
    PROPVARIANT id, value;
    PropVariantInit(&id);
    PropVariantInit(&value);
    // The directory reader looks entries up by tag number, passed as a 16-bit unsigned id.
    id.vt = VT_UI2;
    id.uiVal = USHORT(tag);
    // A value of any other type than one 16-bit number counts as not found.
    const bool found = SUCCEEDED(directory->GetValue(nullptr, &id, &value)) && value.vt == VT_UI2;
    // Assigned even when the lookup failed, so a caller must test the return value before using
    // it.
    result = value.uiVal;
    PropVariantClear(&value);
    return found;
}

} // namespace

std::string UnreadableTiffReason(IWICImagingFactory* factory, const std::wstring& path)
{
    unsigned compression = 0;
    if (!ReadShortTag(factory, path, kCompressionTag, compression))
        return "";
    std::string name;
    switch (compression) {
    case 1: case 2: case 3: case 4: case 5: case 8: case 32773: case 32946:
        // Compression does not explain the failure here, so no reason is offered.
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
    unsigned format = 1;
    // Sample format 2 is signed integer. A file without the tag gives false, which agrees with
    // TIFF's default of unsigned samples.
    return ReadShortTag(factory, path, kSampleFormatTag, format) && format == 2;
}

} // namespace tarnvik::pipeline
