// The command's file work on Windows, through the Windows Imaging Component: the system's own
// decoders and encoders, with the image streamed through in strips of rows.
#include <initguid.h>  // the WIC GUIDs are defined here, once

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wincodec.h>
#include <windows.h>

#include <algorithm>
#include <new>

#include "image_pipeline.h"
#include "platform.h"
#include "strip_filter.h"
#include "wic_input.h"
#include "wic_output.h"
#include "wic_text.h"

namespace pipeline {
namespace {

ComPtr<IWICImagingFactory> factory;
bool comStarted = false;
unsigned bandThreads = 0;

unsigned Bands() { return bandThreads == 0 ? platform::ProcessorCount() : bandThreads; }

// Rows of `width` pixels in the work format, padded to 4 bytes (the filter's own stride for BGR).
size_t StrideOf(const Work& work, UINT width) { return (size_t(width) * size_t(work.channels) + 3) / 4 * 4; }

// Takes `pixels` (in work.format) strip by strip, recolours each through `module` unless it is
// null, and writes them as `name` says to `temporary`, which is removed again on failure.
bool WriteStrips(FilterModule* module, IWICBitmapSource* pixels, const Work& work, const FrameDescription& frame,
                 const OutputName& name, const std::string& temporary, const ProgressFunction& progress,
                 std::string& error)
{
    StripFilter filter;
    if (module != nullptr && !filter.Start(*module, Bands(), error))
        return false;
    const size_t stride = StrideOf(work, frame.width);
    const UINT rows = UINT(StripRows(stride, frame.height));
    std::vector<uint8_t> strip;
    try {
        strip.resize(stride * rows);
    } catch (const std::bad_alloc&) {
        error = "not enough memory for a strip of " + std::to_string(rows) + " rows";
        return false;
    }
    StripEncoder encoder(factory.Get());
    HRESULT hr = encoder.Open(Widen(temporary), name, frame);
    if (FAILED(hr))
        error = "cannot write " + name.file + ": " + DescribeWicError(hr);
    for (UINT y = 0; SUCCEEDED(hr) && y < frame.height; y += rows) {
        const UINT count = std::min(rows, frame.height - y);
        const WICRect rect = {0, INT(y), INT(frame.width), INT(count)};
        hr = pixels->CopyPixels(&rect, UINT(stride), UINT(stride * count), strip.data());
        if (FAILED(hr)) {
            error = DescribeWicError(hr, true);
            break;
        }
        if (module != nullptr)
            filter.Recolour(strip.data(), stride, int(frame.width), int(count), work.channels);
        hr = encoder.Write(count, UINT(stride), strip.data());
        if (FAILED(hr))
            error = "cannot write " + name.file + ": " + DescribeWicError(hr);
        else if (progress)
            progress(int(uint64_t(y + count) * 100 / frame.height));
    }
    if (SUCCEEDED(hr)) {
        hr = encoder.Commit();
        if (FAILED(hr))
            error = "cannot write " + name.file + ": " + DescribeWicError(hr);
    }
    encoder.Close();  // the file is closed before it is removed or moved
    if (FAILED(hr))
        remove(temporary.c_str());
    return SUCCEEDED(hr);
}

// Writes `output` through a temporary file beside it: `write` fills the temporary (removing it
// when it fails), and anything it opened is closed by the time it returns, since Windows does not
// replace a file that is open and the output may be the input itself. Then the temporary is
// moved over the target, or removed when that fails.
bool WriteThroughTemporary(
    const std::string& output,
    const std::function<bool(const OutputName& name, const std::string& temporary, std::string& error)>& write,
    std::string& error)
{
    OutputName name;
    if (!ParseOutputName(output, name, error))
        return false;
    const std::string temporary = platform::TemporaryNameBeside(name.file);
    if (!write(name, temporary, error))
        return false;
    if (platform::MoveIntoPlace(temporary, name.file))
        return true;
    error = "cannot move the new file into place (Windows error " + std::to_string(GetLastError()) + ")";
    remove(temporary.c_str());
    return false;
}

} // namespace

const char kFormatsText[] =
    "Reads every format the system's codecs\n"
    "(the Windows Imaging Component) read: PNG, JPEG, BMP, TIFF and GIF, and HEIF, WebP and\n"
    "others where installed. Writes PNG, JPEG (out.jpg[Q=90]), BMP or TIFF, chosen by the\n"
    "output's extension. The colour profile is kept, and other metadata where WIC carries it.";
const char kWritesText[] = "write .png, .jpg (with [Q=1..100]), .bmp or .tif";
const char kThreadsText[] = "split each strip of rows into N bands, one thread each (default: all cores)";

bool Start(const char*, std::string& error)
{
    HRESULT hr = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    comStarted = SUCCEEDED(hr);
    if (SUCCEEDED(hr))
        hr = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&factory));
    if (FAILED(hr)) {
        error = "cannot start the Windows Imaging Component: " + DescribeWicError(hr);
        return false;
    }
    return true;
}

void Stop()
{
    factory.Reset();
    if (comStarted)
        CoUninitialize();
    comStarted = false;
}

void SetThreads(unsigned threads) { bandThreads = threads; }

bool CanWrite(const std::string& output)
{
    OutputName name;
    std::string error;
    return ParseOutputName(output, name, error);
}

bool RecolourFile(FilterModule& module, const std::string& input, const std::string& output,
                  const std::function<void(const std::string&)>& note, const ProgressFunction& progress,
                  std::string& error)
{
    std::string reason;
    const bool done = WriteThroughTemporary(
        output,
        [&](const OutputName& name, const std::string& temporary, std::string& failure) {
            ComPtr<IWICBitmapFrameDecode> frame;
            ComPtr<IWICBitmapSource> pixels;
            Work work;
            FrameDescription description;
            if (!OpenInput(factory.Get(), input, frame, pixels, work, description, failure))
                return false;
            if (!work.note.empty())
                note(input + ": " + work.note);
            return WriteStrips(&module, pixels.Get(), work, description, name, temporary, progress, failure);
        },
        reason);
    if (!done)
        error = input + ": " + reason;
    return done;
}

bool WritePng(FilterModule& module, const Image& image, bool recolour, const std::string& path, std::string& error)
{
    // The chart's RGB (or grey) rows, as BGR (or grey) in a bitmap of its own.
    Work work;
    work.channels = image.channels >= 3 ? 3 : 1;
    work.format = work.channels == 3 ? GUID_WICPixelFormat24bppBGR : GUID_WICPixelFormat8bppGray;
    const size_t stride = StrideOf(work, UINT(image.width));
    std::vector<uint8_t> rows(stride * size_t(image.height));
    for (int y = 0; y < image.height; ++y) {
        const uint8_t* in = &image.pixels[size_t(y) * image.width * image.channels];
        uint8_t* out = &rows[size_t(y) * stride];
        for (int x = 0; x < image.width; ++x, in += image.channels, out += work.channels)
            for (int c = 0; c < work.channels; ++c)
                out[c] = in[work.channels - 1 - c];
    }
    ComPtr<IWICBitmap> bitmap;
    HRESULT hr = factory->CreateBitmapFromMemory(UINT(image.width), UINT(image.height), work.format, UINT(stride),
                                                 UINT(rows.size()), rows.data(), &bitmap);
    if (FAILED(hr)) {
        error = path + ": " + DescribeWicError(hr);
        return false;
    }
    FrameDescription description;
    description.width = UINT(image.width);
    description.height = UINT(image.height);
    description.format = work.format;
    std::string reason;
    if (!WriteThroughTemporary(
            path,
            [&](const OutputName& name, const std::string& temporary, std::string& failure) {
                return WriteStrips(recolour ? &module : nullptr, bitmap.Get(), work, description, name, temporary,
                                   nullptr, failure);
            },
            reason)) {
        error = path + ": " + reason;
        return false;
    }
    return true;
}

} // namespace pipeline
