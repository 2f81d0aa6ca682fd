// The first directory loaded by WIC's IFD metadata reader from just past the file's header.
#include "tiff_directory.h"

#include <wincodecsdk.h>
#include <wrl/client.h>

#include <algorithm>

#include "tiff_header.h"

namespace tarnvik::pipeline {

using Microsoft::WRL::ComPtr;

namespace {

// Each tag lookup opens the TIFF afresh, takes byte order and directory offset from its header,
// and has WIC's reader load the directory found there. ReadTiffBlock makes up to three such
// lookups, tile tags before rows per strip. The calling thread must have COM initialised, because
// the reader comes from CoCreateInstance.
const unsigned kRowsPerStripTag = 278, kTileWidthTag = 322, kTileLengthTag = 323;

} // namespace

bool ReadDirectoryNumber(IWICImagingFactory* factory, const std::wstring& path, unsigned tag, unsigned& result)
{
    ComPtr<IWICStream> stream;
    TiffHeader header;
    if (FAILED(factory->CreateStream(&stream)) || FAILED(stream->InitializeFromFilename(path.c_str(), GENERIC_READ)) ||
        !ReadTiffHeader(stream.Get(), header) || header.bigTiff)
        return false;
    // LoadEx parses from the stream's current position, which ReadTiffHeader left just past the
    // header.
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
    // The reader keys its entries by 16-bit tag number, so the id must carry that type.
    id.vt = VT_UI2;
    id.uiVal = USHORT(tag);
    bool found = SUCCEEDED(directory->GetValue(nullptr, &id, &value));
    // `result` is written only for a single number, so the caller's default survives a failure.
    if (found && value.vt == VT_UI2)
        result = value.uiVal;
    else if (found && value.vt == VT_UI4)
        result = value.ulVal;
    else
        found = false;
    // An array or string value owns memory; `id` holds a plain number and needs no clearing.
    PropVariantClear(&value);
    return found;
}

TiffBlock ReadTiffBlock(IWICImagingFactory* factory, const std::wstring& path, UINT width, UINT height)
{
    TiffBlock block;
    unsigned tileWidth = 0, tileHeight = 0, rows = 0;
    if (ReadDirectoryNumber(factory, path, kTileWidthTag, tileWidth) &&
        ReadDirectoryNumber(factory, path, kTileLengthTag, tileHeight) && tileWidth > 0 && tileHeight > 0) {
        block.width = tileWidth;
        block.height = tileHeight;
        return block;
    }
    block.width = width;
    // RowsPerStrip may exceed the image: 4294967295, TIFF's default for one strip, becomes
    // `height`.
    block.height = ReadDirectoryNumber(factory, path, kRowsPerStripTag, rows) && rows > 0 ? std::min<UINT>(rows, height)
                                                                                           : height;
    return block;
}

} // namespace tarnvik::pipeline
