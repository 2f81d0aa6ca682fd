// Two encodings of a busy 32 x 32 pattern into memory, compared byte for byte.
#include "jpeg_quality.h"

#include <stdint.h>

#include <mutex>
#include <string>
#include <vector>

#include "output.h"

namespace tarnvik::pipeline {

namespace {

// The encoded bytes, or empty when encoding failed.
std::string EncodeAt(IWICImagingFactory* factory, float quality, std::vector<uint8_t>& pixels, UINT side)
{
    ComPtr<IStream> memory;
    // TRUE hands the memory block to the stream, so the last release frees it on every return
    // path.
    if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &memory)))
        return "";
    OutputName name;
    name.container = GUID_ContainerFormatJpeg;
    // Open passes the option on only when quality is above 0, which both probe values are.
    name.quality = quality;
    FrameDescription frame;
    frame.width = frame.height = side;
    frame.format = GUID_WICPixelFormat24bppBGR;
    StripEncoder encoder(factory);
    const UINT stride = side * 3;
    if (FAILED(encoder.Open(memory.Get(), name, frame)) || FAILED(encoder.Write(side, stride, pixels.data())) ||
        FAILED(encoder.Commit()))
        return "";
    // The encoder lets go of the stream before its bytes are read; `memory` still holds it.
    encoder.Close();
    STATSTG status = {};
    const LARGE_INTEGER start = {};
    // Writing moved the stream's position, so it goes back to the start before the read.
    if (FAILED(memory->Stat(&status, STATFLAG_NONAME)) || FAILED(memory->Seek(start, STREAM_SEEK_SET, nullptr)))
        return "";
    std::string bytes(size_t(status.cbSize.QuadPart), '\0');
    ULONG read = 0;
    if (bytes.empty() || FAILED(memory->Read(&bytes[0], ULONG(bytes.size()), &read)) || read != bytes.size())
        return "";
    return bytes;
}

} // namespace

bool JpegEncoderTakesQuality(IWICImagingFactory* factory)
{
    static std::once_flag probed;
    static bool takes = true;  // if the probe cannot run, nothing is claimed
    // Runs for the first caller's factory only; concurrent callers wait for the result, later ones
    // reuse it.
    std::call_once(probed, [factory] {
        const UINT side = 32;
        std::vector<uint8_t> pixels(side * side * 3);
        // Bits 13 to 20 of the product: 0, 187, 119 for the first three bytes, the same on every
        // run.
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = uint8_t(i * 2654435761u >> 13);
        const std::string low = EncodeAt(factory, 0.2f, pixels, side), high = EncodeAt(factory, 1.0f, pixels, side);
        // Only two complete, identical encodings give false.
        takes = low.empty() || high.empty() || low != high;
    });
    return takes;
}

} // namespace tarnvik::pipeline
