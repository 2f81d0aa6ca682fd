// The command's file work on Windows, through the Windows Imaging Component: the system's own
// decoders and encoders, with the image streamed through in strips of rows.
#include <initguid.h>  // the WIC GUIDs are defined here, once

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wincodec.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <new>

#include "file_watch.h"
#include "batch/runner.h"
#include "image_pipeline.h"
#include "input.h"
#include "jpeg_quality.h"
#include "kept_quality.h"
#include "output.h"
#include "platform.h"
#include "rules/counted.h"
#include "rules/file_rules.h"
#include "rules/loader_options.h"
#include "rules/memory_budget.h"
#include "rules/notes.h"
#include "srgb_conversion.h"
#include "strip_height.h"
#include "strip_recolourer.h"
#include "text.h"
#include "utf16.h"

namespace tarnvik::pipeline {
namespace {

ComPtr<IWICImagingFactory> factory;
bool comStarted = false;

// Rows of `width` pixels in the work format, padded to 4 bytes as WIC's rows are (the filter's
// own rows for BGR).
size_t StrideOf(const Work& work, UINT width)
{
    return work.channels == 3 ? kit::FilterStride(int(width)) : (size_t(width) * size_t(work.channels) + 3) / 4 * 4;
}

kit::PixelLayout LayoutOf(const Work& work)
{
    return work.channels == 1 ? kit::PixelLayout::kGrey
                              : work.channels == 4 ? kit::PixelLayout::kBgra : kit::PixelLayout::kBgr;
}

// --srgb: colour pixels converted from the frame's profile to sRGB, and the output tagged sRGB.
bool ManageColour(const std::string& input, IWICBitmapFrameDecode* frame, const Work& work,
                  ComPtr<IWICBitmapSource>& pixels, FrameDescription& description, const NoteFunction& note,
                  std::string& error)
{
    if (work.channels < 3)
        return true;  // grey keeps what it has
    const std::string profile = EmbeddedProfile(factory.Get(), frame, kit::Widen(input));
    const std::string conversion = SrgbConversion(unsigned(work.channels), profile);
    if (!conversion.empty()) {
        ComPtr<IWICBitmapSource> converted;
        converted.Attach(ConvertToSrgb(pixels.Get(), unsigned(work.channels), profile, error));
        if (!converted)
            return false;
        pixels = converted;
        note(conversion + " (--srgb)");
    }
    description.profile = &SrgbProfile();
    return true;
}

// What the encoder cannot keep of a file.
void NoteLosses(const StripEncoder& encoder, const OutputName& name, const NoteFunction& note)
{
    if (encoder.FlattensAlpha())
        note(rules::AlphaFlattenedNote(name.format));
    if (encoder.LostMetadata())
        note("metadata not written: the system's encoder for this format takes none");
}

// A quality the encoder ignores, said once per run rather than accepted silently.
void NoteIgnoredQuality(const OutputName& name, const NoteFunction& note)
{
    static std::atomic<bool> noted(false);
    if (name.quality > 0 && !JpegEncoderTakesQuality(factory.Get()) && !noted.exchange(true))
        note("the system's JPEG encoder ignores the quality setting: JPEG files are written at its default");
}

// Takes `pixels` (in work.format) in strips of `rows` rows, recolours each through `module` (on
// `threads` threads) unless it is null, and writes them as `name` says to `temporary`, with lines
// about what was lost to `note`. Stops between strips once `watch` (when there is one) is given up.
bool WriteStrips(kit::FilterModule* module, unsigned threads, IWICBitmapSource* pixels, const Work& work,
                 const FrameDescription& frame, UINT rows, const OutputName& name, const std::string& temporary,
                 const ProgressFunction& progress, const NoteFunction& note, const FileWatch* watch,
                 std::string& error)
{
    kit::StripRecolourer filter;
    if (module != nullptr && !filter.Start(*module, threads, error))
        return false;
    const size_t stride = StrideOf(work, frame.width);
    std::vector<uint8_t> strip;
    try {
        strip.resize(stride * rows);
    } catch (const std::bad_alloc&) {
        error = "not enough memory for a strip of " + rules::Counted(rows, "row", "rows");
        return false;
    }
    bool writing = false;  // the failure, if any, is the encoder's or the file's
    const auto writeFailed = [&](HRESULT failure) {
        writing = true;
        error = "cannot write " + name.file + ": " + DescribeWicError(failure);
    };
    StripEncoder encoder(factory.Get());
    HRESULT hr = encoder.Open(kit::Widen(temporary), name, frame);
    if (FAILED(hr))
        writeFailed(hr);
    else
        NoteLosses(encoder, name, note);
    for (UINT y = 0; SUCCEEDED(hr) && y < frame.height; y += rows) {
        if (watch != nullptr && watch->GivenUp()) {
            hr = E_ABORT;
            error = "given up";  // the batch has said why
            break;
        }
        const UINT count = std::min(rows, frame.height - y);
        const WICRect rect = {0, INT(y), INT(frame.width), INT(count)};
        hr = pixels->CopyPixels(&rect, UINT(stride), UINT(stride * count), strip.data());
        if (FAILED(hr)) {
            error = DescribeWicError(hr, true);
            break;
        }
        if (module != nullptr &&
            !filter.Recolour(strip.data(), stride, LayoutOf(work), int(frame.width), int(count), error)) {
            hr = E_OUTOFMEMORY;
            break;
        }
        hr = encoder.Write(count, UINT(stride), strip.data());
        if (FAILED(hr))
            writeFailed(hr);
        else if (progress)
            progress(int(uint64_t(y + count) * 100 / frame.height), y + count, frame.height);
    }
    if (SUCCEEDED(hr)) {
        hr = encoder.Commit();
        if (FAILED(hr))
            writeFailed(hr);
    }
    // The file is closed before it is removed or moved. A write the encoder let pass (Wine's
    // TIFF encoder commits a file cut short by a full disk) fails the file here; and the file's
    // own first failure (a full disk) says more than what an encoder made of it (Wine's PNG and
    // JPEG encoders: "Call failed").
    const HRESULT closed = encoder.Close();
    if (FAILED(closed) && (SUCCEEDED(hr) || writing)) {
        hr = closed;
        writeFailed(hr);
    }
    return SUCCEEDED(hr);
}

// Writes `output` through a temporary file beside it: `write` fills the temporary, and anything
// it opened is closed by the time it returns, since Windows does not replace a file that is open
// and the output may be the input itself.
bool WriteOutput(const std::string& output,
                 const std::function<bool(const OutputName& name, const std::string& temporary, std::string& error)>& write,
                 std::string& error)
{
    OutputName name;
    if (!ParseOutputName(output, name, error))
        return false;
    return rules::WriteThroughTemporary(
        name.file, "", [&](const std::string& temporary, std::string& failure) { return write(name, temporary, failure); },
        error);
}

} // namespace

const char kFormatsText[] =
    "Reads every format the system's codecs\n"
    "(the Windows Imaging Component) read: PNG, JPEG, BMP, TIFF and GIF, and HEIF, WebP and\n"
    "others where installed. Writes PNG, JPEG (out.jpg[Q=90]), BMP or TIFF, chosen by the\n"
    "output's extension. The colour profile is kept, and other metadata where WIC carries it.";
const char kWritesText[] = "write .png, .jpg (with [Q=1..100]), .bmp or .tif";
const char kThreadsText[] =
    "split each strip into N bands, a thread each (default: the cores, shared by a batch's files)";
const char kTrustText[] = "no effect here: the system's own codecs read every file";

std::string FormatList()
{
    return "reads: what the system's WIC codecs decode (PNG, JPEG, BMP, TIFF, GIF, and others where installed)\n"
           "writes: .png .jpg .jpeg .bmp .tif .tiff\n";
}

// The system's codecs are the only ones (--trust-input has nothing to open up), and standard
// streams are not read or written here.
bool Start(const char*, const Settings&, std::string& error)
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

// WIC has no version of its own: it is the system's.
std::string LibraryVersion() { return "the Windows Imaging Component of this system"; }

void Stop()
{
    factory.Reset();
    if (comStarted)
        CoUninitialize();
    comStarted = false;
}

bool CanRead(const std::string& path)
{
    // Called from the threads that judge a folder's files too: each joins the apartment.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    bool readable;
    {
        ComPtr<IWICBitmapDecoder> decoder;
        readable = SUCCEEDED(factory->CreateDecoderFromFilename(kit::Widen(path).c_str(), nullptr, GENERIC_READ,
                                                               WICDecodeMetadataCacheOnDemand, &decoder));
    }
    if (SUCCEEDED(com))
        CoUninitialize();
    return readable;
}

std::string SrgbPreview(const std::string& input)
{
    const HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    std::string conversion;
    {
        ComPtr<IWICBitmapDecoder> decoder;
        ComPtr<IWICBitmapFrameDecode> frame;
        if (platform::IsReadableFile(input, conversion) &&
            SUCCEEDED(factory->CreateDecoderFromFilename(kit::Widen(input).c_str(), nullptr, GENERIC_READ,
                                                         WICDecodeMetadataCacheOnDemand, &decoder)) &&
            SUCCEEDED(decoder->GetFrame(0, &frame)))
            // Three channels: a grey or CMYK image has a profile that says so.
            conversion = SrgbConversion(3, EmbeddedProfile(factory.Get(), frame.Get(), kit::Widen(input)));
        else
            conversion.clear();
    }
    if (SUCCEEDED(com))
        CoUninitialize();
    return conversion;
}

// This build keeps a batch's files on threads of one process (worker_threads.cpp).
bool IsWorker(const std::vector<std::string>&, Settings&) { return false; }
int ServeBatch(kit::FilterModule&, const Settings&) { return 1; }

bool CanWrite(const std::string& output)
{
    OutputName name;
    std::string error;
    return ParseOutputName(rules::SplitLoaderOptions(output).file, name, error);  // options: SaverTakesOptions
}

bool RecolourWatchedFile(kit::FilterModule& module, const Settings& settings, const std::string& input,
                         const std::string& output, unsigned threads, const NoteFunction& note,
                         const ProgressFunction& progress, FileWatch* watch, std::string& reason)
{
    if (input == "-" || output == "-") {
        reason = "- (standard input or output): this build reads and writes files only";
        return false;
    }
    return WriteOutput(
        output,
        [&](const OutputName& name, const std::string& temporary, std::string& failure) {
            ComPtr<IWICBitmapFrameDecode> frame;
            ComPtr<IWICBitmapSource> pixels;
            Work work;
            FrameDescription description;
            UINT rows = 0;
            const auto withinBudget = [&](const FrameDescription& header, const Work& headerWork,
                                          std::string& refusal) {
                if (watch != nullptr)  // its time limit follows from its pixels from now on
                    watch->SizeKnown(uint64_t(header.width) * header.height);
                // Wine's BMP and TIFF encoders hold the whole image until they commit.
                const bool wholeOut =
                    name.container == GUID_ContainerFormatBmp || name.container == GUID_ContainerFormatTiff;
                const size_t stride = StrideOf(headerWork, header.width);
                const uint64_t codecBytes = headerWork.decoderBytes + (wholeOut ? stride * header.height : 0);
                // A strip taller than the usual few megabytes (which the budget's margin covers)
                // is counted, and only taken where it fits.
                const uint64_t rowBytes = stride + headerWork.copiedRowBytes;
                rows = UINT(StripHeight(stride, header.height, headerWork.blockRows, rowBytes,
                                        settings.maxMemory > codecBytes ? settings.maxMemory - codecBytes : 0));
                const uint64_t stripBytes = rows > kit::StripRows(stride, header.height) ? rows * rowBytes : 0;
                if (!rules::WithinBudget(header.width, header.height, codecBytes + stripBytes, settings.maxMemory,
                                         refusal))
                    return false;
                if (watch != nullptr)  // the files in flight share the budget
                    watch->Holding(codecBytes + stripBytes);
                return true;
            };
            if (!OpenInput(factory.Get(), input, settings.maxMemory, withinBudget, frame, pixels, work, description, failure))
                return false;
            if (settings.srgb && !ManageColour(input, frame.Get(), work, pixels, description, note, failure))
                return false;
            if (!work.note.empty())
                note(work.note);
            const OutputName kept = WithInputQuality(name, work.jpeg, work.jpegQuality);
            NoteIgnoredQuality(kept, note);
            if (!WriteStrips(&module, threads == 0 ? platform::ProcessorCount() : threads, pixels.Get(), work,
                             description, rows, kept, temporary, progress, note, watch, failure))
                return false;
            // The last step before the move into place: a file given up by now stays unwritten.
            if (watch != nullptr && !watch->Commit()) {
                failure = "given up";
                return false;
            }
            return true;
        },
        reason);
}

bool RecolourFile(kit::FilterModule& module, const Settings& settings, const std::string& input,
                  const std::string& output, unsigned threads, const NoteFunction& note,
                  const ProgressFunction& progress, std::string& reason, const SizeFunction&)
{
    // A batch here runs its files on threads of this process, watched by file_watch.h.
    return RecolourWatchedFile(module, settings, input, output, threads, note, progress, nullptr, reason);
}

bool WritePng(const Image& image, const std::string& path, std::string& reason)
{
    // The chart's RGB (or grey) rows, as BGR (or grey) in a bitmap of its own.
    Work work;
    work.channels = image.channels >= 3 ? 3 : 1;
    work.format = work.channels == 3 ? GUID_WICPixelFormat24bppBGR : GUID_WICPixelFormat8bppGray;
    const size_t stride = StrideOf(work, UINT(image.width));
    std::vector<uint8_t> rows(stride * size_t(image.height));
    if (work.channels == 3)
        kit::PackRows(image.pixels.data(), size_t(image.width) * 3, kit::PixelLayout::kRgb, image.width, image.height,
                      rows.data());
    else
        for (int y = 0; y < image.height; ++y)
            memcpy(&rows[size_t(y) * stride], &image.pixels[size_t(y) * image.width], size_t(image.width));
    ComPtr<IWICBitmap> bitmap;
    HRESULT hr = factory->CreateBitmapFromMemory(UINT(image.width), UINT(image.height), work.format, UINT(stride),
                                                 UINT(rows.size()), rows.data(), &bitmap);
    if (FAILED(hr)) {
        reason = DescribeWicError(hr);
        return false;
    }
    FrameDescription description;
    description.width = UINT(image.width);
    description.height = UINT(image.height);
    description.format = work.format;
    return WriteOutput(
        path,
        [&](const OutputName& name, const std::string& temporary, std::string& failure) {
            return WriteStrips(nullptr, 1, bitmap.Get(), work, description,
                               UINT(kit::StripRows(stride, description.height)), name, temporary, nullptr,
                               [](const std::string&) {}, nullptr, failure);
        },
        reason);
}

} // namespace tarnvik::pipeline
