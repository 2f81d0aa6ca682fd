// Metadata blocks by their format: a TIFF's own directory holds its tags, so only the blocks
// nested in it (EXIF, XMP, IPTC) count there.
#include <initguid.h>  // some metadata format GUIDs are in no import library

#include "metadata_presence.h"

#include <wincodecsdk.h>
#include <wrl/client.h>

#include <initializer_list>

namespace tarnvik::pipeline {

using Microsoft::WRL::ComPtr;

namespace {

bool IsMetadataFormat(const GUID& format)
{
    for (const GUID* known : {&GUID_MetadataFormatExif, &GUID_MetadataFormatXMP, &GUID_MetadataFormatIPTC,
                              &GUID_MetadataFormatApp1, &GUID_MetadataFormatApp13, &GUID_MetadataFormatIRB,
                              &GUID_MetadataFormatChunkiCCP, &GUID_MetadataFormatXMPStruct})
        if (format == *known)
            return true;
    return false;
}

bool HoldsMetadata(IWICMetadataReader* reader, int depth)
{
    GUID format = {};
    if (FAILED(reader->GetMetadataFormat(&format)))
        return false;
    if (IsMetadataFormat(format))
        return true;
    UINT count = 0;
    if (depth > 2 || FAILED(reader->GetCount(&count)))
        return false;
    bool found = false;
    for (UINT i = 0; i < count && !found; ++i) {
        PROPVARIANT value;
        PropVariantInit(&value);
        ComPtr<IWICMetadataReader> nested;
        if (SUCCEEDED(reader->GetValueByIndex(i, nullptr, nullptr, &value)) && value.vt == VT_UNKNOWN &&
            value.punkVal != nullptr && SUCCEEDED(value.punkVal->QueryInterface(IID_PPV_ARGS(&nested))))
            found = HoldsMetadata(nested.Get(), depth + 1);
        PropVariantClear(&value);
    }
    return found;
}

} // namespace

bool HasMetadata(IWICBitmapFrameDecode* frame)
{
    UINT profiles = 0, blocks = 0;
    if (SUCCEEDED(frame->GetColorContexts(0, nullptr, &profiles)) && profiles > 0)
        return true;
    ComPtr<IWICMetadataBlockReader> reader;
    if (FAILED(frame->QueryInterface(IID_PPV_ARGS(&reader))) || FAILED(reader->GetCount(&blocks)))
        return false;
    for (UINT i = 0; i < blocks; ++i) {
        ComPtr<IWICMetadataReader> block;
        // Wine's TIFF decoder can report success and hand out no reader for a damaged directory.
        if (SUCCEEDED(reader->GetReaderByIndex(i, &block)) && block && HoldsMetadata(block.Get(), 0))
            return true;
    }
    return false;
}

} // namespace tarnvik::pipeline
