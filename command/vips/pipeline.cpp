// The command's file work on Linux, through libvips: any format it loads in, the saver the
// output's name picks out, metadata carried along, and the image streamed through in strips.
#include <errno.h>
#include <stdio.h>
#include <string.h>

#include <mutex>
#include <string>

#include <vips/vips.h>

#include "buffer_pipeline.h"
#include "file_rules.h"
#include "filter_step.h"
#include "image_pipeline.h"

namespace pipeline {
namespace {

// libvips' last warning, for when a failure leaves its error buffer empty (libpng reports a
// bad chunk only as a warning).
std::mutex warningLock;
std::string lastWarning;

// Everything libvips said since the last call, as one line.
std::string TakeVipsError()
{
    char* text = vips_error_buffer_copy();
    std::string line;
    for (const char* part = strtok(text, "\n"); part != nullptr; part = strtok(nullptr, "\n")) {
        if (line.find(part) != std::string::npos)
            continue;  // loaders repeat themselves as the failure travels up the pipeline
        if (!line.empty())
            line += "; ";
        line += part;
    }
    g_free(text);
    if (line.empty()) {
        std::lock_guard<std::mutex> hold(warningLock);
        line = lastWarning.empty() ? "failed for a reason libvips did not give" : lastWarning;
    }
    return line;
}

// Drops a VipsImage reference when it goes out of scope.
class Ref {
public:
    explicit Ref(VipsImage* image = nullptr) : image_(image) {}
    ~Ref() { Reset(nullptr); }
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    VipsImage* get() const { return image_; }
    VipsImage** out() { Reset(nullptr); return &image_; }
    void Reset(VipsImage* image)
    {
        if (image_)
            g_object_unref(image_);
        image_ = image;
    }

private:
    VipsImage* image_;
};

// "16-bit RGB", "float scRGB", "8-bit CMYK": what a conversion note says the image was.
std::string Describe(VipsBandFormat format, VipsInterpretation interpretation)
{
    std::string depth;
    switch (format) {
    case VIPS_FORMAT_UCHAR: depth = "8-bit"; break;
    case VIPS_FORMAT_CHAR: depth = "signed 8-bit"; break;
    case VIPS_FORMAT_USHORT: depth = "16-bit"; break;
    case VIPS_FORMAT_SHORT: depth = "signed 16-bit"; break;
    case VIPS_FORMAT_UINT: depth = "32-bit"; break;
    case VIPS_FORMAT_INT: depth = "signed 32-bit"; break;
    case VIPS_FORMAT_FLOAT: depth = "float"; break;
    default: depth = "double"; break;
    }
    switch (interpretation) {
    case VIPS_INTERPRETATION_sRGB: case VIPS_INTERPRETATION_RGB16: return depth + " RGB";
    case VIPS_INTERPRETATION_B_W: case VIPS_INTERPRETATION_GREY16: return depth + " grey";
    case VIPS_INTERPRETATION_CMYK: return depth + " CMYK";
    case VIPS_INTERPRETATION_LAB: case VIPS_INTERPRETATION_LABQ: case VIPS_INTERPRETATION_LABS: return depth + " Lab";
    default: return depth + " " + vips_enum_nick(VIPS_TYPE_INTERPRETATION, interpretation);
    }
}

// The image as the filter takes it: 8-bit grey or sRGB, each with or without alpha. Images that
// need converting first get a line in `note`; images that cannot be are refused.
bool ForFilter(VipsImage* loaded, Ref& result, std::string& note, std::string& error)
{
    Ref in(loaded);
    g_object_ref(loaded);
    if (in.get()->Coding != VIPS_CODING_NONE) {
        Ref decoded;
        if (vips_image_decode(in.get(), decoded.out())) {
            error = TakeVipsError();
            return false;
        }
        in.Reset(decoded.get());
        g_object_ref(decoded.get());
    }
    VipsImage* image = in.get();
    if (vips_band_format_iscomplex(image->BandFmt)) {
        error = "complex-valued pixels are not an image the filter can take";
        return false;
    }
    const int colourBands = image->Bands - (vips_image_hasalpha(image) ? 1 : 0);
    const VipsInterpretation source = vips_image_guess_interpretation(image);
    const bool grey = colourBands == 1;
    if (colourBands == 2 || (colourBands > 3 && source != VIPS_INTERPRETATION_CMYK)) {
        error = "an image of " + std::to_string(image->Bands) + " bands is not grey, RGB or CMYK";
        return false;
    }
    const VipsInterpretation target = grey ? VIPS_INTERPRETATION_B_W : VIPS_INTERPRETATION_sRGB;
    const bool palette = vips_image_get_typeof(image, "palette-bit-depth") != 0;
    if (image->BandFmt == VIPS_FORMAT_UCHAR && source == target) {
        if (palette)
            note = rules::kPaletteNote;
        result.Reset(in.get());
        g_object_ref(in.get());
        return true;
    }
    // RGB16 and GREY16 are the same colours at another depth: their profile still holds. Other
    // spaces are turned into sRGB values, which the old profile no longer describes.
    const bool sameColours = source == target || source == VIPS_INTERPRETATION_RGB16 ||
                             source == VIPS_INTERPRETATION_GREY16;
    Ref converted, eightBit;
    // 16-bit grey keeps the high byte of each sample, as libvips' RGB16 to sRGB does and as the
    // Windows command does: libvips' own GREY16 to B_W route goes through float sRGB and back
    // and lands one off on about a quarter of the samples.
    const bool grey16 = source == VIPS_INTERPRETATION_GREY16 && image->BandFmt == VIPS_FORMAT_USHORT;
    Ref shifted;
    const bool failed = grey16 ? vips_rshift_const1(image, shifted.out(), 8, nullptr) ||
                                     vips_copy(shifted.get(), converted.out(), "interpretation",
                                               VIPS_INTERPRETATION_B_W, nullptr)
                               : vips_colourspace(image, converted.out(), target, nullptr) != 0;
    if (failed) {
        error = TakeVipsError();
        return false;
    }
    if (converted.get()->BandFmt != VIPS_FORMAT_UCHAR) {
        if (vips_cast_uchar(converted.get(), eightBit.out(), nullptr)) {
            error = TakeVipsError();
            return false;
        }
    } else {
        eightBit.Reset(converted.get());
        g_object_ref(converted.get());
    }
    if (!sameColours)
        vips_image_remove(eightBit.get(), VIPS_META_ICC_NAME);
    note = rules::ConversionNote(Describe(image->BandFmt, source), grey);
    result.Reset(eightBit.get());
    g_object_ref(eightBit.get());
    return true;
}

// The short name of `loader` ("magickload") when Start keeps it out, else empty. libvips still
// names it as the loader for the file, and its own error ("operation is blocked") says not why.
std::string BlockedLoader(const char* loader)
{
    const GType type = vips_type_find("VipsOperation", loader);
    if (type == 0)
        return "";
    gpointer operationClass = g_type_class_ref(type);
    std::string name;
    if (VIPS_OPERATION_CLASS(operationClass)->flags & VIPS_OPERATION_BLOCKED)
        name = VIPS_OBJECT_CLASS(operationClass)->nickname;
    g_type_class_unref(operationClass);
    return name;
}

// libvips picks the loader by the file's content, never by its name. Sequential access streams
// the file through in strips; any decoding error fails the file.
bool Load(const std::string& path, Ref& image, std::string& error)
{
    const char* loader = vips_foreign_find_load(path.c_str());
    const std::string blocked = loader != nullptr ? BlockedLoader(loader) : "";
    if (!blocked.empty()) {
        error = "this format is read only by libvips' " + blocked +
                ", which is blocked as unsafe for untrusted files";
        return false;
    }
    if (loader == nullptr || vips_call(loader, path.c_str(), image.out(), "access", VIPS_ACCESS_SEQUENTIAL,
                                       "fail_on", VIPS_FAIL_ON_ERROR, nullptr)) {
        error = TakeVipsError();
        return false;
    }
    return rules::WithinSizeLimit(uint64_t(image.get()->Xsize), uint64_t(image.get()->Ysize), error);
}

void KeepWarning(const gchar*, GLogLevelFlags, const gchar* message, gpointer)
{
    std::lock_guard<std::mutex> hold(warningLock);
    lastWarning = message;
}

void ReportProgress(VipsImage*, VipsProgress* progress, const ProgressFunction* report)
{
    (*report)(progress->percent);
}

// Saves through a temporary file beside the target, renamed into place only when complete.
// `output` may carry saver options: "out.jpg[Q=90]".
bool Save(VipsImage* image, const std::string& output, const ProgressFunction& progress, std::string& error)
{
    char* file = vips_filename_get_filename(output.c_str());
    char* options = vips_filename_get_options(output.c_str());
    const std::string target = file, saverOptions = options;
    // The temporary ends in the target's extension: libvips picks the saver by name.
    const std::string extension = strrchr(file, '.') ? strrchr(file, '.') : "";
    g_free(file);
    g_free(options);
    return rules::WriteThroughTemporary(target, extension, [&](const std::string& temporary, std::string& failure) {
        if (progress) {
            vips_image_set_progress(image, TRUE);
            g_signal_connect(image, "eval", G_CALLBACK(ReportProgress), const_cast<ProgressFunction*>(&progress));
        }
        vips_error_clear();
        // libvips 8.14 can report success although a worker's strip failed (a race in its thread
        // pool: seen on truncated PNGs, about one run in three under ASan). The failed strip always
        // leaves its reason in the error buffer, so a save that leaves one there has failed.
        const bool saved = vips_image_write_to_file(image, (temporary + saverOptions).c_str(), nullptr) == 0 &&
                           vips_error_buffer()[0] == '\0';
        if (progress)
            g_signal_handlers_disconnect_by_func(image, reinterpret_cast<gpointer>(ReportProgress),
                                                 const_cast<ProgressFunction*>(&progress));
        if (saved)
            return true;
        failure = TakeVipsError();
        // The temporary name means nothing to the user: say which file it stands for.
        for (size_t at = failure.find(temporary); at != std::string::npos; at = failure.find(temporary, at))
            failure.replace(at, temporary.size(), target);
        return false;
    }, error);
}

// The pipeline between loading and saving: converted for the filter, then recoloured.
bool Recolour(kit::FilterModule& module, VipsImage* loaded, Ref& recoloured, std::string& note, std::string& error)
{
    Ref forFilter;
    if (!ForFilter(loaded, forFilter, note, error))
        return false;
    recoloured.Reset(RecolourStep(forFilter.get(), module));
    if (recoloured.get() == nullptr) {
        error = TakeVipsError();
        return false;
    }
    return true;
}

} // namespace

const char kFormatsText[] =
    "Reads every format libvips loads here\n"
    "(PNG, JPEG, TIFF, WebP, GIF, HEIF, PNM and more); writes the format the output's extension\n"
    "names, with libvips' saver options: out.jpg[Q=90], out.png[compression=9]. Metadata (ICC\n"
    "profile, EXIF, XMP, resolution) is kept where the output format holds it.";
const char kWritesText[] = "libvips has no saver for that name (try .jpg, .png, .tif or .webp)";
const char kThreadsText[] = "worker threads for each image (default: libvips' own)";

bool Start(const char* programName, std::string& error)
{
    if (VIPS_INIT(programName)) {
        error = "cannot start libvips: " + TakeVipsError();
        return false;
    }
    // Files come from anywhere: only the loaders libvips trusts with hostile input may run, which
    // also keeps out its ImageMagick fallback. PNM is libvips' own small reader of a header and
    // raw samples, and a format users expect.
    vips_block_untrusted_set(TRUE);
    // libvips' warnings are not printed: the reason for a failure reaches the user once, in the
    // file's one error line.
    g_log_set_handler("VIPS", GLogLevelFlags(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_MESSAGE), KeepWarning, nullptr);
    // Every file is read once: cached operations would only keep files and memory held.
    vips_cache_set_max(0);
    vips_operation_block_set("VipsForeignLoadPpm", FALSE);
    return true;
}

void Stop() { vips_shutdown(); }

void SetThreads(unsigned threads)
{
    if (threads > 0)
        vips_concurrency_set(int(threads));
}

bool CanWrite(const std::string& output)
{
    const bool found = vips_foreign_find_save(output.c_str()) != nullptr;
    vips_error_clear();
    return found;
}

bool RecolourFile(kit::FilterModule& module, const std::string& input, const std::string& output,
                  const std::function<void(const std::string&)>& note, const ProgressFunction& progress,
                  std::string& error)
{
    {
        std::lock_guard<std::mutex> hold(warningLock);
        lastWarning.clear();
    }
    Ref loaded, recoloured;
    std::string reason, conversion;
    const bool prepared = Load(input, loaded, reason) && Recolour(module, loaded.get(), recoloured, conversion, reason);
    if (!conversion.empty())
        note(input + ": " + conversion);
    // A decoding error shows while saving, since the pixels stream through: name the input.
    if (!prepared || !Save(recoloured.get(), output, progress, reason)) {
        error = input + ": " + reason;
        return false;
    }
    return true;
}

bool RecolourBuffer(kit::FilterModule& module, const void* data, size_t size, const char* format, uint64_t maxPixels,
                    std::string& encoded, std::string& error)
{
    Ref loaded, recoloured;
    std::string note;
    *loaded.out() = vips_image_new_from_buffer(data, size, "", "access", VIPS_ACCESS_SEQUENTIAL, "fail_on",
                                               VIPS_FAIL_ON_ERROR, nullptr);
    if (loaded.get() == nullptr) {
        error = TakeVipsError();
        return false;
    }
    if (!rules::WithinSizeLimit(uint64_t(loaded.get()->Xsize), uint64_t(loaded.get()->Ysize), error, maxPixels) || !Recolour(module, loaded.get(), recoloured, note, error))
        return false;
    void* bytes = nullptr;
    size_t length = 0;
    vips_error_clear();
    if (vips_image_write_to_buffer(recoloured.get(), format, &bytes, &length, nullptr) || vips_error_buffer()[0]) {
        g_free(bytes);  // set when only a strip failed (see Save)
        error = TakeVipsError();
        return false;
    }
    encoded.assign(static_cast<const char*>(bytes), length);
    g_free(bytes);
    return true;
}

bool WritePng(const Image& image, const std::string& path, std::string& error)
{
    Ref pixels(vips_image_new_from_memory(image.pixels.data(), image.pixels.size(), image.width, image.height,
                                          image.channels, VIPS_FORMAT_UCHAR));
    if (pixels.get() == nullptr) {
        error = path + ": " + TakeVipsError();
        return false;
    }
    pixels.get()->Type = image.channels >= 3 ? VIPS_INTERPRETATION_sRGB : VIPS_INTERPRETATION_B_W;
    std::string reason;
    if (!Save(pixels.get(), path, nullptr, reason)) {
        error = path + ": " + reason;
        return false;
    }
    return true;
}

} // namespace pipeline
