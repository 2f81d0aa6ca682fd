// The compression tag read with the system's own TIFF directory reader.
#include "tiff_compression.h"

#include <wincodecsdk.h>
#include <wrl/client.h>

#include "tiff_header.h"

namespace tarnvik::pipeline {

using Microsoft::WRL::ComPtr;

namespace {

const unsigned kCompressionTag = 259;

// False when the tag cannot be read.
bool ReadCompression(IWICImagingFactory* factory, const std::wstring& path, unsigned& compression)
{
    ComPtr<IWICStream> stream;
    TiffHeader header;
    if (FAILED(factory->CreateStream(&stream)) || FAILED(stream->InitializeFromFilename(path.c_str(), GENERIC_READ)) ||
        !ReadTiffHeader(stream.Get(), header) || header.bigTiff)
        return false;
    LARGE_INTEGER at;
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
    id.vt = VT_UI2;
    id.uiVal = kCompressionTag;
    const bool found = SUCCEEDED(directory->GetValue(nullptr, &id, &value)) && value.vt == VT_UI2;
    compression = value.uiVal;
    PropVariantClear(&value);
    return found;
}

} // namespace

std::string UnreadableTiffReason(IWICImagingFactory* factory, const std::wstring& path)
{
    unsigned compression = 0;
    if (!ReadCompression(factory, path, compression))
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

} // namespace tarnvik::pipeline
