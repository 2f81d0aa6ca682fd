// The byte order mark read from the file, and the decoder tried on a known sample.
#include "tiff_byte_order.h"

#include <stdint.h>
#include <wrl/client.h>

#include <mutex>

#include "tiff_header.h"

namespace tarnvik::pipeline {

using Microsoft::WRL::ComPtr;

namespace {

// A big-endian TIFF of one 16-bit grey pixel, 0x1234: header, a directory of nine entries
// (tag, type, count, value; type 3 is 16-bit, 4 is 32-bit), then the sample at byte 122.
const uint8_t kOnePixel[] = {
    'M', 'M', 0, 42, 0, 0, 0, 8,  // byte order, magic, first directory
    0, 9,
    1, 0, 0, 3, 0, 0, 0, 1, 0, 1, 0, 0,     // width 1
    1, 1, 0, 3, 0, 0, 0, 1, 0, 1, 0, 0,     // height 1
    1, 2, 0, 3, 0, 0, 0, 1, 0, 16, 0, 0,    // 16 bits per sample
    1, 3, 0, 3, 0, 0, 0, 1, 0, 1, 0, 0,     // no compression
    1, 6, 0, 3, 0, 0, 0, 1, 0, 1, 0, 0,     // black is zero
    1, 17, 0, 4, 0, 0, 0, 1, 0, 0, 0, 122,  // the strip's offset
    1, 21, 0, 3, 0, 0, 0, 1, 0, 1, 0, 0,    // one sample per pixel
    1, 22, 0, 3, 0, 0, 0, 1, 0, 1, 0, 0,    // one row per strip
    1, 23, 0, 4, 0, 0, 0, 1, 0, 0, 0, 2,    // the strip's size
    0, 0, 0, 0,                             // no next directory
    0x12, 0x34};

} // namespace

unsigned BytesOf16BitSamples(const WICPixelFormatGUID& format)
{
    if (format == GUID_WICPixelFormat16bppGray)
        return 2;
    if (format == GUID_WICPixelFormat48bppRGB || format == GUID_WICPixelFormat48bppBGR)
        return 6;
    if (format == GUID_WICPixelFormat64bppRGBA || format == GUID_WICPixelFormat64bppBGRA ||
        format == GUID_WICPixelFormat64bppPRGBA || format == GUID_WICPixelFormat64bppPBGRA ||
        format == GUID_WICPixelFormat64bppRGB || format == GUID_WICPixelFormat64bppCMYK)
        return 8;
    return format == GUID_WICPixelFormat80bppCMYKAlpha ? 10 : 0;
}

bool IsBigEndianTiff(IWICImagingFactory* factory, const std::wstring& path)
{
    ComPtr<IWICStream> stream;
    TiffHeader header;
    return SUCCEEDED(factory->CreateStream(&stream)) &&
           SUCCEEDED(stream->InitializeFromFilename(path.c_str(), GENERIC_READ)) &&
           ReadTiffHeader(stream.Get(), header) && header.bigEndian;
}

bool DecoderLeavesSamplesBigEndian(IWICImagingFactory* factory)
{
    static std::once_flag probed;
    static bool leaves = false;
    std::call_once(probed, [factory] {
        ComPtr<IWICStream> stream;
        ComPtr<IWICBitmapDecoder> decoder;
        ComPtr<IWICBitmapFrameDecode> frame;
        uint8_t sample[4] = {};
        const WICRect pixel = {0, 0, 1, 1};
        leaves = SUCCEEDED(factory->CreateStream(&stream)) &&
                 SUCCEEDED(stream->InitializeFromMemory(const_cast<BYTE*>(kOnePixel), sizeof kOnePixel)) &&
                 SUCCEEDED(factory->CreateDecoderFromStream(stream.Get(), nullptr, WICDecodeMetadataCacheOnDemand,
                                                            &decoder)) &&
                 SUCCEEDED(decoder->GetFrame(0, &frame)) &&
                 SUCCEEDED(frame->CopyPixels(&pixel, sizeof sample, sizeof sample, sample)) && sample[0] == 0x12 &&
                 sample[1] == 0x34;
    });
    return leaves;
}

} // namespace tarnvik::pipeline
