// tarnvik: the Tarnvik filter as an ImageMagick 6 filter module (filters/tarnvik.so with its
// tarnvik.la), so that `convert in.png -process tarnvik out.png` recolours every image of the list.
#include <magick/MagickCore.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "filter_intake.h"
#include "filter_module.h"
#include "row_limits.h"
#include "row_packing.h"
#include "strip_recolourer.h"

#if MAGICKCORE_QUANTUM_DEPTH != 16 || MAGICKCORE_HDRI_ENABLE
#error "the filter module is written for ImageMagick's Q16 build without HDRI (Debian's imagemagick-6.q16)"
#endif

namespace {

using namespace tarnvik;

// Why a list failed, and the file of the image it failed on.
struct Failure {
    std::string reason;
    std::string file;
};

// The filter takes sRGB bytes and greys; other colour spaces would need a conversion the user
// should choose (ImageMagick's own -colorspace sRGB does it).
bool TakesColourspace(ColorspaceType colourspace)
{
    return colourspace == sRGBColorspace || colourspace == GRAYColorspace;
}

std::string WrongColourspace(const Image* image)
{
    const char* name = CommandOptionToMnemonic(MagickColorspaceOptions, ssize_t(image->colorspace));
    return std::string("tarnvik takes sRGB or grey images, not ") + (name != nullptr ? name : "this colour space") +
           " (add -colorspace sRGB before -process tarnvik)";
}

// An sRGB or grey image as the intake table describes it: ImageMagick keeps a file's depth.
kit::Pixels Described(const Image* image)
{
    kit::Pixels pixels;
    pixels.depth = image->depth > 8 ? kit::SampleDepth::k16 : kit::SampleDepth::k8;
    pixels.space = image->colorspace == GRAYColorspace ? kit::ColourSpace::kGrey : kit::ColourSpace::kRgb;
    pixels.colourBands = pixels.space == kit::ColourSpace::kGrey ? 1 : 3;
    pixels.alpha = image->matte != MagickFalse;
    return pixels;
}

// The filter's byte of a Q16 sample: its high byte, exact for samples read from 8-bit files.
inline uint8_t HighByte(Quantum sample) { return uint8_t(sample >> 8); }
// A byte as a Q16 sample: 257 times it, whose high byte, and 8-bit value, is the byte.
inline Quantum Sample(uint8_t byte) { return Quantum(257 * byte); }

// Recolours `rows` rows of `width` packets through `filter`: each colour the filter changes takes
// its 8-bit result (257 times the byte, so exactly that byte in 8 bits and in 16); the colours it
// keeps, and every opacity, keep their own values, so greys and 16-bit samples it leaves alone
// stay bit for bit. `bytes` is the scratch for the filter's rows.
bool RecolourPackets(PixelPacket* packets, size_t width, size_t rows, kit::StripRecolourer& filter,
                     std::vector<uint8_t>& bytes, std::string& error)
{
    const size_t stride = kit::FilterStride(int(width));
    bytes.resize(stride * rows);
    for (size_t row = 0; row < rows; ++row) {
        const PixelPacket* from = packets + row * width;
        uint8_t* to = bytes.data() + row * stride;
        for (size_t x = 0; x < width; ++x, to += 3) {
            to[0] = HighByte(from[x].blue);
            to[1] = HighByte(from[x].green);
            to[2] = HighByte(from[x].red);
        }
    }
    if (!filter.Recolour(bytes.data(), stride, kit::PixelLayout::kBgr, int(width), int(rows), error))
        return false;
    for (size_t row = 0; row < rows; ++row) {
        PixelPacket* pixel = packets + row * width;
        const uint8_t* result = bytes.data() + row * stride;
        for (size_t x = 0; x < width; ++x, ++pixel, result += 3) {
            if (result[0] != HighByte(pixel->blue) || result[1] != HighByte(pixel->green) ||
                result[2] != HighByte(pixel->red)) {
                pixel->blue = Sample(result[0]);
                pixel->green = Sample(result[1]);
                pixel->red = Sample(result[2]);
            }
        }
    }
    return true;
}

// A palette image keeps its palette: the colour map is recoloured and the pixels follow it, so
// that writers of palettes (GIF) take it as it is rather than quantising again.
bool RecolourPalette(Image* image, kit::StripRecolourer& filter, std::vector<uint8_t>& bytes, std::string& error)
{
    if (!RecolourPackets(image->colormap, image->colors, 1, filter, bytes, error))
        return false;
    if (SyncImage(image) == MagickFalse) {
        error = "its pixels do not match its colour map";
        return false;
    }
    return true;
}

bool RecolourPixels(Image* image, kit::StripRecolourer& filter, std::vector<uint8_t>& bytes, ExceptionInfo* exception,
                    std::string& error)
{
    const size_t width = image->columns;
    const size_t strip = kit::StripRows(width * sizeof(PixelPacket), image->rows);
    CacheView* view = AcquireAuthenticCacheView(image, exception);
    bool done = true;
    for (size_t y = 0; done && y < image->rows; y += strip) {
        const size_t rows = std::min(strip, image->rows - y);
        PixelPacket* pixels = GetCacheViewAuthenticPixels(view, 0, ssize_t(y), width, rows, exception);
        done = pixels != nullptr && RecolourPackets(pixels, width, rows, filter, bytes, error) &&
               SyncCacheViewAuthenticPixels(view, exception) != MagickFalse;
        if (!done && error.empty())
            error = "ImageMagick could not hand over its pixels";
    }
    view = DestroyCacheView(view);
    return done;
}

// Checks the whole list first, so that a list fails before any of its images has changed. The
// intake table's notes (16-bit samples reach the filter as their high bytes) go to `notes`.
bool RecolourList(Image* images, ExceptionInfo* exception, Failure& failure, std::vector<Failure>& notes)
{
    for (const Image* image = images; image != nullptr; image = GetNextImageInList(image)) {
        failure.file = image->filename;
        if (!TakesColourspace(image->colorspace)) {
            failure.reason = WrongColourspace(image);
            return false;
        }
        const kit::Intake intake = kit::Take(Described(image));
        if (!intake.refusal.empty()) {
            failure.reason = "tarnvik: " + intake.refusal;
            return false;
        }
        if (!intake.note.empty())
            notes.push_back({intake.note, image->filename});
        if (image->columns > kit::kMaxWidth || image->rows > kit::kMaxHeight) {
            failure.reason = "tarnvik takes images of at most " + std::to_string(kit::kMaxWidth) + " by " +
                             std::to_string(kit::kMaxHeight) + " pixels";
            return false;
        }
    }
    failure.file = images->filename;
    std::unique_ptr<kit::FilterModule> module = kit::LoadModuleBeside(
        reinterpret_cast<const void*>(&RecolourList), failure.reason, {"", TARNVIK_SYSTEM_MODULE_PLACE});
    kit::StripRecolourer filter;
    // ImageMagick's thread limit (-limit thread N), at most a thread per core.
    const unsigned threads = unsigned(std::min<MagickSizeType>(GetMagickResourceLimit(ThreadResource),
                                                               std::max(1u, std::thread::hardware_concurrency())));
    if (!module || !filter.Start(*module, threads, failure.reason)) {
        failure.reason = "tarnvik: " + failure.reason;
        return false;
    }
    std::vector<uint8_t> bytes;
    std::string error;
    for (Image* image = images; image != nullptr; image = GetNextImageInList(image)) {
        const bool done = image->storage_class == PseudoClass && image->colormap != nullptr
                              ? RecolourPalette(image, filter, bytes, error)
                              : RecolourPixels(image, filter, bytes, exception, error);
        if (!done) {
            failure = {"tarnvik could not recolour the image: " + error, image->filename};
            return false;
        }
    }
    return true;
}

// Says why the list failed as ImageMagick says its own errors ("convert: REASON `FILE' @ ..."),
// as a fatal one: convert and mogrify write their output after any lesser error of a filter
// module. As ImageMagick does with its own fatal errors, it is handed at once to the program's
// fatal error handler, which in convert and mogrify prints it and exits (status 53) before
// anything is written; a program whose handler returns finds it in `exception` as well.
void Fail(const Failure& failure, ExceptionInfo* exception)
{
    ExceptionInfo* fatal = AcquireExceptionInfo();
    ThrowMagickException(fatal, GetMagickModule(), FilterFatalError, failure.reason.c_str(), "`%s'",
                         failure.file.c_str());
    CatchException(fatal);
    fatal = DestroyExceptionInfo(fatal);
    ThrowMagickException(exception, GetMagickModule(), FilterFatalError, failure.reason.c_str(), "`%s'",
                         failure.file.c_str());
}

} // namespace

// ImageMagick finds the entry point by the module's name: NAMEImage.
extern "C" __attribute__((visibility("default"))) size_t tarnvikImage(Image** images, const int, const char**,
                                                                         ExceptionInfo* exception)
{
    if (images == nullptr || *images == nullptr)
        return MagickImageFilterSignature;
    bool failed = false;
    Failure failure;
    std::vector<Failure> notes;
    try {
        failed = !RecolourList(GetFirstImageInList(*images), exception, failure, notes);
    } catch (...) {
        // Only memory can run out here; no C++ exception may reach ImageMagick's C.
        failed = true;
        failure.reason = "tarnvik: not enough memory";
    }
    if (failed) {
        Fail(failure, exception);
    } else {
        // Warnings, which convert and mogrify print once they are done, as the command prints notes.
        for (const Failure& note : notes)
            ThrowMagickException(exception, GetMagickModule(), FilterWarning, note.reason.c_str(), "`%s'",
                                 note.file.c_str());
    }
    return MagickImageFilterSignature;
}
