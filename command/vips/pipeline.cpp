// The command's file work on Linux, through libvips: any format it loads in, the saver the
// output's name picks out, metadata carried along, and the image streamed through in strips.
#include <string>

#include <vips/vips.h>

#include "buffer_pipeline.h"
#include "decoder_memory.h"
#include "exif_thumbnail.h"
#include "for_filter.h"
#include "formats.h"
#include "icc_profile.h"
#include "kept_quality.h"
#include "image_pipeline.h"
#include "load.h"
#include "output_fit.h"
#include "recolour_step.h"
#include "rules/file_rules.h"
#include "rules/memory_budget.h"
#include "rules/notes.h"
#include "save.h"
#include "srgb.h"
#include "vips_support.h"

namespace tarnvik::pipeline {
namespace {

// The pipeline between loading and saving: converted for the filter, then recoloured.
bool Recolour(kit::FilterModule& module, VipsImage* loaded, Ref& recoloured, std::string& note, std::string& error)
{
    Ref forFilter;
    if (!kit::ForFilter(loaded, forFilter.out(), note, error)) {
        if (error.empty())
            error = TakeVipsError();
        return false;
    }
    recoloured.Reset(vips_image_new());
    // The step reads its input for as long as the result lives.
    g_object_ref(forFilter.get());
    vips_object_local(recoloured.get(), forFilter.get());
    if (!kit::GenerateRecoloured(recoloured.get(), forFilter.get(), module, "tarnvik")) {
        recoloured.Reset(nullptr);
        error = TakeVipsError();
        return false;
    }
    return true;
}

// The image as --srgb has it (converted to sRGB and tagged so), else as loaded.
bool ManageColour(bool srgb, VipsImage* loaded, Ref& image, std::string& note, std::string& error)
{
    if (srgb) {
        note = SrgbConversion(loaded);
        if (!note.empty())
            note += " (--srgb)";
        return ToSrgb(loaded, image, error);
    }
    g_object_ref(loaded);
    image.Reset(loaded);
    return true;
}

// The saver for `output` and the name it takes: a file name, or for standard output the format
// (`format`, else the input's) as an extension with its options (".jpg[Q=90]").
bool ChooseSaver(const std::string& output, const std::string& format, VipsImage* loaded, SaverTraits& saver,
                 std::string& name, std::string& error)
{
    const bool stream = output == "-";
    name = !stream ? output : !format.empty() ? "." + format : InputExtension(loaded);
    if (FindSaver(name, stream, saver))
        return true;
    error = stream ? "libvips cannot write " + (name.empty() ? "this input's format" : name) +
                         " to standard output (--format names another)"
                   : "libvips has no saver for " + output;
    return false;
}

// Adds to `saverName` the options that keep the input's quality (kept_quality.h); always true.
bool KeepQuality(const std::string& input, const SaverTraits& saver, std::string& saverName)
{
    saverName = WithSaverOption(saverName, QualityFor(input, saver, saverName).option);
    return true;
}

} // namespace

const char kFormatsText[] =
    "Reads what libvips reads here with the loaders\n"
    "it trusts with untrusted files (PNG, JPEG, TIFF, WebP, GIF, HEIF, PNM and more: see\n"
    "--list-formats); writes the format the output's extension names, with libvips' saver\n"
    "options: out.jpg[Q=90], out.png[compression=9]. Every page and frame is recoloured; formats\n"
    "of one page get the first. Metadata (ICC profile, EXIF, XMP, resolution) is kept where the\n"
    "output format holds it; the EXIF thumbnail is dropped.";
const char kTrustText[] = "also read formats libvips reads only with loaders unsafe for untrusted files\n"
                          "                  (BMP, SVG, PDF, PSD and more): only for files you trust";
const char kWritesText[] = "libvips has no saver for that name (try .jpg, .png, .tif or .webp)";
const char kThreadsText[] =
    "worker threads for each image (default: the cores, shared by a batch's files)";

bool Start(const char* programName, const Settings& settings, std::string& error)
{
    if (VIPS_INIT(programName)) {
        error = "cannot start libvips: " + TakeVipsError();
        return false;
    }
    // Files come from anywhere: only the loaders libvips trusts with hostile input may run, which
    // also keeps out its ImageMagick fallback (--trust-input lets them all run). PNM is libvips'
    // own small reader of a header and raw samples, and a format users expect.
    vips_block_untrusted_set(!settings.trustInput);
    // libvips' warnings are not printed: the reason for a failure reaches the user once, in the
    // file's one error line.
    g_log_set_handler("VIPS", GLogLevelFlags(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_MESSAGE), KeepWarning, nullptr);
    g_log_set_handler("GLib-GObject", G_LOG_LEVEL_WARNING, KeepDroppedSide, nullptr);
    // Every file is read once: cached operations would only keep files and memory held.
    vips_cache_set_max(0);
    vips_operation_block_set("VipsForeignLoadPpm", FALSE);
    // Savers encode this program's own pixels, not untrusted input: every one may write.
    vips_operation_block_set("VipsForeignSave", FALSE);
    return true;
}

void Stop() { vips_shutdown(); }

std::string LibraryVersion() { return std::string("libvips ") + vips_version_string(); }

bool CanWrite(const std::string& output)
{
    const bool found = vips_foreign_find_save(output.c_str()) != nullptr;
    vips_error_clear();
    return found;
}

std::string QualityText(const std::string& input, const std::string& output, const std::string& format)
{
    const bool stream = output == "-";
    const std::string name = stream ? (format.empty() ? "" : "." + format) : output;
    SaverTraits saver;
    return !name.empty() && FindSaver(name, stream, saver) ? QualityFor(input, saver, name).text : "";
}

std::string SrgbPreview(const std::string& input)
{
    if (input == "-" || !CanRead(input))
        return "";
    Ref header(vips_image_new_from_file(input.c_str(), nullptr));
    vips_error_clear();
    return header.get() != nullptr ? SrgbConversion(header.get()) : "";
}

bool RecolourFile(kit::FilterModule& module, const Settings& settings, const std::string& input,
                  const std::string& output, unsigned threads, const NoteFunction& note,
                  const ProgressFunction& progress, std::string& reason, const SizeFunction& sizeKnown)
{
    if (threads > 0)
        vips_concurrency_set(int(threads));
    ForgetEarlierMessages();
    Ref loaded, managed, recoloured, fitted;
    std::string managedNote, conversion, saverName;
    SaverTraits saver;
    std::vector<std::string> notes;
    int unevenPages = 0;
    // The saver is known before loading unless standard output takes the input's format: an
    // output of one page needs only the input's first.
    SaverTraits named;
    const bool stream = output == "-";
    const bool allPages = (stream && settings.format.empty()) ||
                          !FindSaver(stream ? "." + settings.format : output, stream, named) || named.pages;
    const bool prepared = Load(input, allPages, settings.maxMemory, sizeKnown, loaded, unevenPages, reason) &&
                          ManageColour(settings.srgb, loaded.get(), managed, managedNote, reason) &&
                          Recolour(module, managed.get(), recoloured, conversion, reason) &&
                          ChooseSaver(output, settings.format, loaded.get(), saver, saverName, reason) &&
                          KeepQuality(input, saver, saverName) &&
                          FitUnevenPages(unevenPages, saver, notes, reason) &&
                          FitToSaver(recoloured.get(), saver, fitted, notes, reason);
    if (!managedNote.empty())
        note(managedNote);
    if (!conversion.empty())
        note(conversion);
    for (const std::string& line : notes)
        note(line);
    if (prepared && DropDamagedProfile(fitted.get()))
        note(rules::kDamagedProfileNote);
    if (prepared)
        DropExifThumbnail(fitted.get());
    // A decoding error shows while saving, since the pixels stream through: the reason is the
    // input's all the same.
    return prepared && (output == "-" ? SaveToStandardOutput(fitted.get(), saverName, settings.maxMemory, progress, reason)
                                      : Save(fitted.get(), saver, saverName, progress, reason));
}

bool RecolourBuffer(kit::FilterModule& module, const void* data, size_t size, const char* format, uint64_t maxPixels,
                    std::string& encoded, std::string& error)
{
    Ref loaded, recoloured;
    std::string note;
    ForgetEarlierMessages();
    *loaded.out() = vips_image_new_from_buffer(data, size, "", "access", VIPS_ACCESS_SEQUENTIAL, "fail_on",
                                               FailOn(vips_foreign_find_load_buffer(data, size)), nullptr);
    if (loaded.get() == nullptr) {
        error = TakeVipsError();
        return false;
    }
    tiff::Directories tiff;
    return tiff::DirectoriesWithinBudget(tiff::ReadFromMemory(static_cast<const unsigned char*>(data), size),
                                         rules::kDefaultBudget, tiff, error) &&
           WithinLimits(loaded.get(), maxPixels, rules::kDefaultBudget, DecoderHolds(loaded.get(), tiff), error) &&
           StartDecoding(loaded.get(), error) &&
           Recolour(module, loaded.get(), recoloured, note, error) &&
           SaveToBuffer(recoloured.get(), format, encoded, error);
}

bool WritePng(const Image& image, const std::string& path, std::string& reason)
{
    Ref pixels(vips_image_new_from_memory(image.pixels.data(), image.pixels.size(), image.width, image.height,
                                          image.channels, VIPS_FORMAT_UCHAR));
    SaverTraits saver;
    if (pixels.get() == nullptr || !FindSaver(path, false, saver)) {
        reason = TakeVipsError();
        return false;
    }
    pixels.get()->Type = image.channels >= 3 ? VIPS_INTERPRETATION_sRGB : VIPS_INTERPRETATION_B_W;
    return Save(pixels.get(), saver, path, nullptr, reason);
}

} // namespace tarnvik::pipeline