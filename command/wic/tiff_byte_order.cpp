// The byte order mark read from the file, and the decoder tried on a known sample.
#include "tiff_byte_order.h"

#include <stdint.h>
#include <windows.h>
#include <wrl/client.h>

#include <mutex>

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

bool IsBigEndianTiff(const std::wstring& path)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    uint8_t mark[4] = {};
    DWORD read = 0;
    const bool done = ReadFile(file, mark, sizeof mark, &read, nullptr) && read == sizeof mark;
    CloseHandle(file);
    // 42 for TIFF, 43 for BigTIFF.
    return done && mark[0] == 'M' && mark[1] == 'M' && mark[2] == 0 && (mark[3] == 42 || mark[3] == 43);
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
