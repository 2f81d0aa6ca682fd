// Opening files through WIC and choosing the pixel format the filter gets them in.
#include "input.h"

#include <wchar.h>

#include "byte_swap16.h"
#include "filter_intake.h"
#include "grey_depths.h"
#include "header_size.h"
#include "screen_placement.h"
#include "platform.h"
#include "rules/file_rules.h"
#include "text.h"
#include "tiff_byte_order.h"
#include "tiff_compression.h"
#include "tiff_directory.h"
#include "utf16.h"

namespace tarnvik::pipeline {

namespace {

bool IsOneOf(const GUID& format, std::initializer_list<const GUID*> formats)
{
    for (const GUID* candidate : formats)
        if (format == *candidate)
            return true;
    return false;
}

// A palette image's format says nothing of transparency, so its palette is asked; for other
// formats the format's own description answers. A step that fails counts as no alpha.
bool HasAlpha(IWICImagingFactory* factory, IWICBitmapFrameDecode* frame, const GUID& format)
{
    if (IsOneOf(format, {&GUID_WICPixelFormat1bppIndexed, &GUID_WICPixelFormat2bppIndexed,
                         &GUID_WICPixelFormat4bppIndexed, &GUID_WICPixelFormat8bppIndexed})) {
        ComPtr<IWICPalette> palette;
        BOOL alpha = FALSE;
        return SUCCEEDED(factory->CreatePalette(&palette)) && SUCCEEDED(frame->CopyPalette(palette.Get())) &&
               SUCCEEDED(palette->HasAlpha(&alpha)) && alpha;
    }
    ComPtr<IWICComponentInfo> component;
    ComPtr<IWICPixelFormatInfo2> info;
    BOOL alpha = FALSE;
    return SUCCEEDED(factory->CreateComponentInfo(format, &component)) && SUCCEEDED(component.As(&info)) &&
           SUCCEEDED(info->SupportsTransparency(&alpha)) && alpha;
}

bool IsFloat(IWICImagingFactory* factory, const GUID& format)
{
    ComPtr<IWICComponentInfo> component;
    ComPtr<IWICPixelFormatInfo2> info;
    WICPixelFormatNumericRepresentation numbers = WICPixelFormatNumericRepresentationUnspecified;
    return SUCCEEDED(factory->CreateComponentInfo(format, &component)) && SUCCEEDED(component.As(&info)) &&
           SUCCEEDED(info->GetNumericRepresentation(&numbers)) && numbers == WICPixelFormatNumericRepresentationFloat;
}

// The pixel format's own name ("128bppRGBAFloat"), for notes about formats not listed here.
std::string FormatName(IWICImagingFactory* factory, const GUID& format)
{
    ComPtr<IWICComponentInfo> component;
    UINT length = 0;
    // The first call, with no buffer, only asks for the length that `name` needs.
    if (FAILED(factory->CreateComponentInfo(format, &component)) ||
        FAILED(component->GetFriendlyName(0, nullptr, &length)) || length == 0)
        return "unusual";
    std::wstring name(length, L'\0');
    if (FAILED(component->GetFriendlyName(length, &name[0], &length)))
        return "unusual";
    name.resize(wcslen(name.c_str()));
    return kit::Narrow(name);
}

// The intake table's description of the formats it has words for; false for the others, which
// WIC names itself.
bool DescribeKnown(const GUID& format, bool grey, bool alpha, bool signedSamples, kit::Pixels& pixels)
{
    pixels.space = grey ? kit::ColourSpace::kGrey : kit::ColourSpace::kRgb;
    pixels.colourBands = grey ? 1 : 3;
    pixels.alpha = alpha;
    pixels.signedSamples = signedSamples;
    if (IsOneOf(format, {&GUID_WICPixelFormat1bppIndexed, &GUID_WICPixelFormat2bppIndexed,
                         &GUID_WICPixelFormat4bppIndexed, &GUID_WICPixelFormat8bppIndexed})) {
        pixels.palette = true;
    } else if (IsOneOf(format, {&GUID_WICPixelFormat16bppGray, &GUID_WICPixelFormat48bppRGB,
                                &GUID_WICPixelFormat48bppBGR, &GUID_WICPixelFormat64bppRGB,
                                &GUID_WICPixelFormat64bppRGBA, &GUID_WICPixelFormat64bppBGRA,
                                &GUID_WICPixelFormat64bppPRGBA, &GUID_WICPixelFormat64bppPBGRA})) {
        pixels.depth = kit::SampleDepth::k16;
    } else if (IsOneOf(format, {&GUID_WICPixelFormat32bppCMYK, &GUID_WICPixelFormat40bppCMYKAlpha,
                                &GUID_WICPixelFormat64bppCMYK, &GUID_WICPixelFormat80bppCMYKAlpha})) {
        pixels.space = kit::ColourSpace::kCmyk;
        pixels.colourBands = 4;
        if (IsOneOf(format, {&GUID_WICPixelFormat64bppCMYK, &GUID_WICPixelFormat80bppCMYKAlpha}))
            pixels.depth = kit::SampleDepth::k16;
    } else if (!IsOneOf(format, {&GUID_WICPixelFormat24bppBGR, &GUID_WICPixelFormat24bppRGB,
                                 &GUID_WICPixelFormat32bppBGR, &GUID_WICPixelFormat32bppRGB,
                                 &GUID_WICPixelFormat32bppBGRA, &GUID_WICPixelFormat32bppRGBA,
                                 &GUID_WICPixelFormat32bppPBGRA, &GUID_WICPixelFormat32bppPRGBA,
                                 &GUID_WICPixelFormat16bppBGR555, &GUID_WICPixelFormat16bppBGR565,
                                 &GUID_WICPixelFormat16bppBGRA5551, &GUID_WICPixelFormat8bppGray,
                                 &GUID_WICPixelFormatBlackWhite, &GUID_WICPixelFormat2bppGray,
                                 &GUID_WICPixelFormat4bppGray})) {
        return false;
    }
    return true;
}

Work ChooseWork(IWICImagingFactory* factory, IWICBitmapFrameDecode* frame, const GUID& format, bool signedSamples)
{
    Work work;
    const bool grey = IsOneOf(format, {&GUID_WICPixelFormatBlackWhite, &GUID_WICPixelFormat2bppGray,
                                       &GUID_WICPixelFormat4bppGray, &GUID_WICPixelFormat8bppGray,
                                       &GUID_WICPixelFormat16bppGray, &GUID_WICPixelFormat16bppGrayFixedPoint,
                                       &GUID_WICPixelFormat16bppGrayHalf, &GUID_WICPixelFormat32bppGrayFloat,
                                       &GUID_WICPixelFormat32bppGrayFixedPoint});
    const bool alpha = !grey && HasAlpha(factory, frame, format);
    if (grey) {
        work.format = GUID_WICPixelFormat8bppGray;
        work.channels = 1;
    } else if (alpha) {
        work.format = GUID_WICPixelFormat32bppBGRA;
        work.channels = 4;
    }
    kit::Pixels pixels;
    if (DescribeKnown(format, grey, alpha, signedSamples, pixels)) {
        const kit::Intake intake = kit::Take(pixels);
        work.note = intake.note;
        work.keepProfile = intake.keepProfile;
    } else {
        work.note = kit::ConversionNote(FormatName(factory, format), grey);
    }
    return work;
}

// Bytes of a row `width` pixels wide in `format`.
uint64_t RowBytes(IWICImagingFactory* factory, UINT width, const GUID& format)
{
    ComPtr<IWICComponentInfo> component;
    ComPtr<IWICPixelFormatInfo> info;
    UINT bits = 0;
    if (FAILED(factory->CreateComponentInfo(format, &component)) || FAILED(component.As(&info)) ||
        FAILED(info->GetBitsPerPixel(&bits)) || bits == 0)
        bits = 64;  // the widest format a decoder here hands out
    return (uint64_t(width) * bits + 7) / 8;
}

// What the frame's decoder holds, and the height of the blocks it decodes narrower than the
// frame: Wine's JPEG, PNG, BMP and GIF decoders decode the whole frame on the first read; its
// TIFF decoder one tile or strip at a time, keeping the last one, which serves every strip of
// rows inside it only when it is as wide as the frame.
void DecoderHolds(IWICImagingFactory* factory, const std::wstring& path, const FrameDescription& frame,
                  const GUID& format, Work& work)
{
    if (frame.originalContainer != GUID_ContainerFormatTiff) {
        work.decoderBytes = RowBytes(factory, frame.width, format) * frame.height;
        return;
    }
    const TiffBlock block = ReadTiffBlock(factory, path, frame.width, frame.height);
    work.blockRows = block.width < frame.width ? block.height : 0;
    work.decoderBytes = RowBytes(factory, block.width, format) * block.height;
}

// Wine's decoders copy out of the frame (or tile) they hold with 32-bit signed offsets: one of
// more than 2 GiB crashed them in copy_pixels, so it is refused, whatever the budget.
bool WithinDecoderReach(uint64_t width, uint64_t height, uint64_t decoderBytes, std::string& error)
{
    const uint64_t reach = uint64_t(1) << 31;
    if (decoderBytes <= reach)
        return true;
    error = std::to_string(width) + " x " + std::to_string(height) +
            " pixels is too large for the system's decoder, which would hold " + std::to_string(decoderBytes >> 20) +
            " MB of it in one piece, past the 2048 MB it can address";
    return false;
}

HRESULT ConvertTo(IWICImagingFactory* factory, IWICBitmapSource* source, const GUID& format,
                  ComPtr<IWICBitmapSource>& pixels, bool signedSamples = false)
{
    WICPixelFormatGUID given = {};
    // These three greys go to the sources of grey_depths.cpp, but only on the way to 8-bit grey.
    // `signedSamples` matters for the 16-bit one alone.
    if (format == GUID_WICPixelFormat8bppGray && SUCCEEDED(source->GetPixelFormat(&given)) &&
        (given == GUID_WICPixelFormat16bppGray || given == GUID_WICPixelFormat2bppGray ||
         given == GUID_WICPixelFormat4bppGray)) {
        // Attach takes over the one reference the new source comes with, without adding another; a
        // plain assignment would leak it.
        pixels.Attach(given == GUID_WICPixelFormat16bppGray ? NarrowGrey16(source, signedSamples)
                      : WidenLowBitGrey(source, given == GUID_WICPixelFormat2bppGray ? 2 : 4));
        return pixels ? S_OK : E_OUTOFMEMORY;
    }
    ComPtr<IWICFormatConverter> converter;
    HRESULT hr = factory->CreateFormatConverter(&converter);
    if (SUCCEEDED(hr))
        hr = converter->Initialize(source, format, WICBitmapDitherTypeNone, nullptr, 0, WICBitmapPaletteTypeCustom);
    if (SUCCEEDED(hr))
        pixels = converter;
    return hr;
}

// The frame with its 16-bit samples in WIC's byte order, swapped here for a decoder that leaves
// a big-endian TIFF's as they are stored.
HRESULT InLittleEndian(IWICImagingFactory* factory, IWICBitmapFrameDecode* frame, const GUID& format,
                       const GUID& container, const std::wstring& path, ComPtr<IWICBitmapSource>& decoded)
{
    // Zero means that there is nothing to swap. The tests run from left to right, so the file and
    // the decoder are asked about byte order only for a TIFF with 16-bit samples.
    const unsigned sampleBytes = BytesOf16BitSamples(format);
    if (sampleBytes == 0 || container != GUID_ContainerFormatTiff || !IsBigEndianTiff(factory, path) ||
        !DecoderLeavesSamplesBigEndian(factory)) {
        decoded = frame;
        return S_OK;
    }
    decoded.Attach(SwapSampleBytes(frame, sampleBytes));
    return decoded ? S_OK : E_OUTOFMEMORY;
}

} // namespace

bool OpenInput(IWICImagingFactory* factory, const std::string& input, uint64_t budgetBytes, const HeaderCheck& check,
               ComPtr<IWICBitmapFrameDecode>& frame, ComPtr<IWICBitmapSource>& pixels, Work& work,
               FrameDescription& description, std::string& error)
{
    if (platform::IsFolder(input)) {
        error = rules::kFolderText;
        return false;
    }
    // Only a file on a disk is read: a device (NUL, CON) or a pipe could block or never end.
    if (!platform::IsReadableFile(input, error))
        return false;
    const std::wstring path = kit::Widen(input);
    // Wine's PNG and JPEG decoders decode the whole frame as they open the file: their headers
    // are checked first, as the frame's own check below would see them.
    HeaderSize early;
    std::string damage;
    const bool sized = ReadHeaderSize(path, budgetBytes, early, damage);
    if ((early.png || !early.tiffTagsFit || !early.bmpSound) && !damage.empty()) {
        error = damage;
        return false;
    }
    // Asked for its palette, Wine's GIF decoder reads through a null table.
    if (early.gif && !early.gifStructure.colourTable) {
        error = gif::kNoColourTableText;
        return false;
    }
    if (sized) {
        FrameDescription header;
        header.width = UINT(early.width);
        header.height = UINT(early.height);
        Work headerWork;
        headerWork.decoderBytes = early.decodedBytes;
        headerWork.channels = early.channels;
        if (!rules::WithinSizeLimit(early.width, early.height, error) ||
            !WithinDecoderReach(early.width, early.height, early.decodedBytes, error) || !check(header, headerWork, error))
            return false;
        if (!damage.empty()) {
            error = damage;
            return false;
        }
    }
    ComPtr<IWICBitmapDecoder> decoder;
    HRESULT hr =
        factory->CreateDecoderFromFilename(path.c_str(), nullptr, GENERIC_READ, WICDecodeMetadataCacheOnDemand, &decoder);
    if (SUCCEEDED(hr))
        hr = decoder->GetFrame(0, &frame);
    if (SUCCEEDED(hr))
        hr = decoder->GetContainerFormat(&description.originalContainer);
    if (SUCCEEDED(hr))
        hr = frame->GetSize(&description.width, &description.height);
    WICPixelFormatGUID format = {};
    if (SUCCEEDED(hr))
        hr = frame->GetPixelFormat(&format);
    if (FAILED(hr)) {
        const std::string tiff = hr == E_OUTOFMEMORY ? "" : UnreadableTiffReason(factory, path);
        error = tiff.empty() ? DescribeWicError(hr, true) : tiff;
        return false;
    }
    // Wine's DDS decoder hands a red-only float texture out as linear grey, which its converter
    // then brightens; DDS is no format the command promises, and float samples none it reads.
    if (description.originalContainer == GUID_ContainerFormatDds && IsFloat(factory, format)) {
        error = "a float DDS texture (" + FormatName(factory, format) + "), which this build does not read";
        return false;
    }
    // A GIF's first frame goes on its logical screen, which Wine's decoder leaves out.
    const gif::Structure& screen = early.gifStructure;
    const bool placed = description.originalContainer == GUID_ContainerFormatGif && early.gif &&
                        screen.screenWidth > 0 && screen.screenHeight > 0 &&
                        (screen.left != 0 || screen.top != 0 || description.width != screen.screenWidth ||
                         description.height != screen.screenHeight);
    if (placed) {
        description.width = screen.screenWidth;
        description.height = screen.screenHeight;
    }
    if (!rules::WithinSizeLimit(description.width, description.height, error))
        return false;
    // WIC has no signed pixel formats: a TIFF's signed samples would be read as unsigned.
    const bool signedSamples =
        description.originalContainer == GUID_ContainerFormatTiff && HasSignedSamples(factory, path);
    if (signedSamples && format != GUID_WICPixelFormat16bppGray) {
        error = format == GUID_WICPixelFormat8bppGray || format == GUID_WICPixelFormat24bppRGB ||
                        format == GUID_WICPixelFormat24bppBGR
                    ? kit::kSigned8Text
                    : "signed samples other than 16-bit grey are not an image this build can take";
        return false;
    }
    work = ChooseWork(factory, frame.Get(), format, signedSamples);
    work.jpeg = early.jpeg;
    work.jpegQuality = early.jpegQuality;
    if (placed && screen.EmptyFrame()) {  // nothing but the transparent screen
        work.format = GUID_WICPixelFormat32bppBGRA;
        work.channels = 4;
    }
    DecoderHolds(factory, path, description, format, work);
    // Wine's converters, and the narrowing of deep grey here, read each strip into a buffer of
    // their own in the decoder's format first.
    if (format != work.format)
        work.copiedRowBytes = RowBytes(factory, description.width, format);
    // Before the first pixel is asked for: Wine's decoders decode the whole frame then.
    if (!WithinDecoderReach(description.width, description.height, work.decoderBytes, error) ||
        !check(description, work, error))
        return false;
    ComPtr<IWICBitmapSource> decoded;
    hr = InLittleEndian(factory, frame.Get(), format, description.originalContainer, path, decoded);
    if (SUCCEEDED(hr))
        hr = ConvertTo(factory, decoded.Get(), work.format, pixels, signedSamples);
    // Converters differ in which pairs of formats they handle (Wine's turns palette images into
    // BGRA but not into BGR); a one-pixel read shows whether the direct way works.
    uint8_t probe[16];
    const WICRect first = {0, 0, 1, 1};
    if (SUCCEEDED(hr) && work.format != GUID_WICPixelFormat32bppBGRA &&
        pixels->CopyPixels(&first, sizeof probe, sizeof probe, probe) == WINCODEC_ERR_UNSUPPORTEDOPERATION) {
        ComPtr<IWICBitmapSource> bgra;
        hr = ConvertTo(factory, decoded.Get(), GUID_WICPixelFormat32bppBGRA, bgra);
        if (SUCCEEDED(hr))
            hr = ConvertTo(factory, bgra.Get(), work.format, pixels);
    }
    if (FAILED(hr)) {
        error = "cannot turn its " + FormatName(factory, format) + " pixels into the filter's: " + DescribeWicError(hr);
        return false;
    }
    if (placed) {
        ComPtr<IWICBitmapSource> frameOnly = pixels;
        pixels.Attach(PlaceOnScreen(frameOnly.Get(), unsigned(work.channels), description.width, description.height,
                                    screen.left, screen.top));
        if (!pixels) {
            error = "not enough memory";
            return false;
        }
    }
    if (FAILED(frame->GetResolution(&description.dpiX, &description.dpiY)) || description.dpiX <= 0 ||
        description.dpiY <= 0)
        description.dpiX = description.dpiY = 96;
    description.format = work.format;
    description.original = frame.Get();
    description.keepProfile = work.keepProfile;
    return true;
}

} // namespace tarnvik::pipeline
