// Loading through libvips' trusted loaders, and the conversions the filter needs.
#include "load.h"

#include <string.h>
#include <sys/stat.h>

#include <algorithm>

#include "decoder_memory.h"
#include "formats.h"
#include "gif_screen.h"
#include "image_pipeline.h"
#include "platform.h"
#include "pnm_length.h"
#include "rules/bmp_structure.h"
#include "rules/file_rules.h"
#include "rules/gif_structure.h"
#include "rules/memory_budget.h"
#include "rules/notes.h"
#include "rules/png_structure.h"
#include "rules/tiff_directories.h"
#include "rules/tiff_tag_sizes.h"
#include "tiff_pages.h"

namespace tarnvik::pipeline {
namespace {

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

// Opens `path` (or `source`, when there is one) with `loader`: every page and frame, as one tall
// image with a page height, unless `allPages` is false. Sequential access streams it through in
// strips.
bool Open(const char* loader, const std::string& path, VipsSource* source, bool allPages, Ref& image)
{
    const char* pages = allPages && TakesProperty(loader, "n") ? "n" : nullptr;  // a null name ends the list
    if (source != nullptr)
        return vips_call(loader, source, image.out(), "access", VIPS_ACCESS_SEQUENTIAL, "fail_on", FailOn(loader),
                         pages, -1, nullptr) == 0;
    return vips_call(loader, path.c_str(), image.out(), "access", VIPS_ACCESS_SEQUENTIAL, "fail_on", FailOn(loader),
                     pages, -1, nullptr) == 0;
}

std::function<void(uint64_t, uint64_t)> imageSizeListener;

// Opens `file` with `loader` and the user's option string ("[page=1]") over this program's
// defaults, as libvips' own loading by name does.
bool OpenWithOptions(const char* loader, const std::string& file, const std::string& options, Ref& image)
{
    VipsOperation* operation = vips_operation_new(loader);
    if (operation == nullptr)
        return false;
    g_object_set(operation, "filename", file.c_str(), "access", VIPS_ACCESS_SEQUENTIAL, "fail_on", FailOn(loader),
                 nullptr);
    const bool built = vips_object_set_from_string(VIPS_OBJECT(operation), options.c_str()) == 0 &&
                       vips_cache_operation_buildp(&operation) == 0;
    if (built)
        g_object_get(operation, "out", image.out(), nullptr);
    vips_object_unref_outputs(VIPS_OBJECT(operation));
    g_object_unref(operation);
    return built;
}

// The number of pages of a file whose pages libvips would not read as one image because they
// differ in size; 0 when they do not (the failure is another). Only the headers are read.
int UnevenPages(const char* loader, const std::string& path, VipsSource* source)
{
    Ref first;
    if (!Open(loader, path, source, false, first) || !vips_image_get_typeof(first.get(), VIPS_META_N_PAGES))
        return 0;
    int pages = 0;
    vips_image_get_int(first.get(), VIPS_META_N_PAGES, &pages);
    for (int page = 1; page < pages; ++page) {
        Ref other;
        const bool opened = source != nullptr
                                ? vips_call(loader, source, other.out(), "page", page, nullptr) == 0
                                : vips_call(loader, path.c_str(), other.out(), "page", page, nullptr) == 0;
        if (opened && (other.get()->Xsize != first.get()->Xsize || other.get()->Ysize != first.get()->Ysize))
            return pages;
    }
    return 0;
}

// Every page of a TIFF file of more pages than one loader reads in good time; kNotTaken for a
// file of fewer, which libvips reads as it is.
TiffPages OpenManyTiffPages(const char* loader, const std::string& path, VipsSource* source,
                            const tiff::Directories& tiff, Ref& image, int& unevenPages, uint64_t& heldBytes,
                            std::string& error)
{
    Ref first;
    int pages = 0;
    if (!Open(loader, path, source, false, first) || !vips_image_get_typeof(first.get(), VIPS_META_N_PAGES) ||
        vips_image_get_int(first.get(), VIPS_META_N_PAGES, &pages) != 0 || pages <= kPagesPerLoader) {
        vips_error_clear();  // the usual open says why
        return TiffPages::kNotTaken;
    }
    Ref every;
    const TiffPages opened = OpenEveryTiffPage(path, source, pages, tiff, every, heldBytes, error);
    if (opened == TiffPages::kOpened) {
        image.Reset(every.get());
        g_object_ref(every.get());
    } else if (opened == TiffPages::kUneven) {  // page 0 alone, for a format of one page
        image.Reset(first.get());
        g_object_ref(first.get());
        unevenPages = pages;
    }
    return opened;
}

// The TIFF loader for a file that begins as a TIFF but that libvips would not give it, because
// libtiff cannot read its first directory (a file cut short, whose directory is at its end):
// libvips finds no loader then, or its blocked ImageMagick fallback. Null for any other file.
const char* TiffLibvipsPassesOver(const std::string& file, VipsSource* source)
{
    unsigned char start[4] = {};
    if (source != nullptr) {
        const unsigned char* sniffed = vips_source_sniff(source, sizeof start);
        if (sniffed == nullptr)
            return nullptr;
        memcpy(start, sniffed, sizeof start);
    } else {
        FILE* in = fopen(file.c_str(), "rb");
        const bool read = in != nullptr && fread(start, 1, sizeof start, in) == sizeof start;
        if (in != nullptr)
            fclose(in);
        if (!read)
            return nullptr;
    }
    const bool tiff = memcmp(start, "II*\0", 4) == 0 || memcmp(start, "MM\0*", 4) == 0 ||
                      memcmp(start, "II+\0", 4) == 0 || memcmp(start, "MM\0+", 4) == 0;  // classic, BigTIFF
    if (!tiff)
        return nullptr;
    const bool taken = source != nullptr ? vips_foreign_is_a_source("tiffload_source", source)
                                         : vips_foreign_is_a("tiffload", file.c_str());
    return taken ? nullptr : source != nullptr ? "tiffload_source" : "tiffload";
}

// A file's structure checked before libvips opens it, where a loader would not tell: a PNG's
// chunks walked (a bad CRC fails the file whatever libpng makes of it, since it only warns of
// one in an ancillary chunk; a chunk longer than the budget is refused before libpng allocates
// it whole), a GIF without any colour table refused (its loader makes its pixels black), a BMP
// whose indexed pixels the file does not give refused (RLE data cut short, an index past the
// palette; ImageMagick reads it with --trust-input), a TIFF whose tags claim more than the file
// holds refused (libtiff only warns and drops them), and one of more directories than its
// decoder may count within the budget; `tiff` gets a TIFF's directories. Standard input is
// walked by StandardInputSound.
bool SoundStructure(const std::string& path, uint64_t budgetBytes, tiff::Directories& tiff, std::string& error)
{
    FILE* file = fopen(path.c_str(), "rb");
    if (file == nullptr)
        return true;  // libvips says why
    png::Structure png;
    gif::Structure gif;
    bool sound = true;
    switch (png::Walk(file, budgetBytes, png, error)) {
    case png::Verdict::kSound: break;
    case png::Verdict::kNotPng: {
        rewind(file);
        struct stat info;
        const bool colourless = gif::Read(file, gif) && !gif.colourTable;
        rewind(file);
        if (colourless) {
            error = gif::kNoColourTableText;
            sound = false;
        } else if (bmp::Walk(file, error) == bmp::Verdict::kDamaged) {
            sound = false;
        } else if (fstat(fileno(file), &info) == 0) {
            rewind(file);
            sound = tiff::TagsFit(file, uint64_t(info.st_size), budgetBytes, error) &&
                    tiff::DirectoriesWithinBudget(tiff::ReadFromFile(file), budgetBytes, tiff, error);
        }
        break;
    }
    default: sound = false;
    }
    fclose(file);
    return sound;
}

// Standard input's directories when it is a TIFF, walked in libvips' copy of the stream (its TIFF
// loader holds the stream whole anyway); any other stream is left to stream.
bool StandardInputSound(VipsSource* source, uint64_t budgetBytes, tiff::Directories& tiff, std::string& error)
{
    const unsigned char* start = vips_source_sniff(source, 4);
    const bool isTiff = start != nullptr && (memcmp(start, "II*\0", 4) == 0 || memcmp(start, "MM\0*", 4) == 0 ||
                                             memcmp(start, "II+\0", 4) == 0 || memcmp(start, "MM\0+", 4) == 0);
    size_t size = 0;
    const void* whole = isTiff ? vips_source_map(source, &size) : nullptr;
    vips_error_clear();  // a stream too short or unreadable fails with the loader's reason
    return whole == nullptr ||
           tiff::DirectoriesWithinBudget(tiff::ReadFromMemory(static_cast<const unsigned char*>(whole), size),
                                         budgetBytes, tiff, error);
}

} // namespace

VipsFailOn FailOn(const char* loader)
{
    // libjpeg reports damaged coded data only as warnings, and fills what it could not decode
    // with grey: a warning fails the strip it comes before (the whole file, for a progressive
    // one, whose scans are all read before its first strip).
    return loader != nullptr && strncmp(loader, "VipsForeignLoadJpeg", 19) == 0 ? VIPS_FAIL_ON_WARNING
                                                                               : VIPS_FAIL_ON_ERROR;
}

void SetImageSizeListener(const std::function<void(uint64_t pixels, uint64_t heldBytes)>& listener)
{
    imageSizeListener = listener;
}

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
    // Signed 8-bit samples have no common meaning as colours (libvips would clip the negative
    // half to black); wider signed samples are converted, as the README says.
    if (image->BandFmt == VIPS_FORMAT_CHAR) {
        error = rules::kSigned8Text;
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
    // Signed 16-bit grey the same way once its negative samples are clipped to 0, as libvips'
    // cast to unsigned does: 0 to 32767 become 0 to 127.
    const bool grey16 = source == VIPS_INTERPRETATION_GREY16 &&
                        (image->BandFmt == VIPS_FORMAT_USHORT || image->BandFmt == VIPS_FORMAT_SHORT);
    Ref unsigned16, shifted;
    const bool clipped = image->BandFmt == VIPS_FORMAT_SHORT && grey16;
    if (clipped && vips_cast_ushort(image, unsigned16.out(), nullptr)) {
        error = TakeVipsError();
        return false;
    }
    const bool failed = grey16 ? vips_rshift_const1(clipped ? unsigned16.get() : image, shifted.out(), 8, nullptr) ||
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

bool WithinLimits(VipsImage* header, uint64_t maxPixels, uint64_t budgetBytes, uint64_t heldBytes, std::string& error)
{
    uint64_t width = uint64_t(header->Xsize), height = uint64_t(header->Ysize);
    DroppedSides(width, height);
    const uint64_t side = VIPS_MAX_COORD;
    return rules::WithinSizeLimit(width, height, error, maxPixels, std::min(side, kit::kMaxWidth),
                                  std::min(side, kit::kMaxHeight)) &&
           rules::WithinBudget(width, height, heldBytes, budgetBytes, error);
}

bool StartDecoding(VipsImage* image, std::string& error)
{
    VipsRegion* region = vips_region_new(image);
    VipsRect first = {0, 0, 1, 1};
    const bool read = region != nullptr && vips_region_prepare(region, &first) == 0;
    if (region != nullptr)
        g_object_unref(region);
    if (!read)
        error = TakeVipsError();
    return read;
}

bool CanRead(const std::string& path)
{
    const char* loader = vips_foreign_find_load(path.c_str());
    // A TIFF cut short is an image that fails, not a file of another kind.
    const bool read = (loader != nullptr && !IsBlocked(loader)) || TiffLibvipsPassesOver(path, nullptr) != nullptr;
    vips_error_clear();
    return read;
}

bool Load(const std::string& path, bool allPages, uint64_t budgetBytes, Ref& image, int& unevenPages,
          std::string& error)
{
    unevenPages = 0;
    if (platform::IsFolder(path)) {
        error = rules::kFolderText;
        return false;
    }
    // Standard input as a source, so that a pipe works too: libvips reads ahead what it cannot
    // seek back to. libvips reads "name[options]" as a file name with loader options: a file of
    // that very name is opened as itself, through a source that takes the name as it is.
    struct stat info;
    const bool literal = !path.empty() && path.back() == ']' && stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
    // Only a regular file is read: a FIFO would block the loader's first look, a device such as
    // /dev/zero never end; and an unreadable file says so rather than which loader failed on it.
    char* named = literal ? g_strdup(path.c_str()) : vips_filename_get_filename(path.c_str());
    const std::string name = named;
    g_free(named);
    tiff::Directories directories;
    if (path != "-" && (!platform::IsReadableFile(name, error) || !SoundStructure(name, budgetBytes, directories, error)))
        return false;
    VipsSource* source = path == "-" ? vips_source_new_from_descriptor(0)
                         : literal   ? vips_source_new_from_file(path.c_str())
                                     : nullptr;
    if (path == "-" && source != nullptr && !StandardInputSound(source, budgetBytes, directories, error)) {
        g_object_unref(source);
        return false;
    }
    const size_t bracket = source == nullptr && !path.empty() && path.back() == ']' ? path.rfind('[') : std::string::npos;
    const std::string file = bracket == std::string::npos ? path : path.substr(0, bracket);
    const char* loader = source != nullptr ? vips_foreign_find_load_source(source) : vips_foreign_find_load(path.c_str());
    // A TIFF cut short fails with libtiff's reason, not as a format no trusted loader reads.
    const char* tiff = loader == nullptr || IsBlocked(loader) ? TiffLibvipsPassesOver(name, source) : nullptr;
    if (tiff != nullptr) {
        loader = tiff;
        vips_error_clear();
    }
    bool opened = false;
    TiffPages many = TiffPages::kNotTaken;
    uint64_t heldBytes = 0;  // what the loader holds
    // libvips still names a blocked loader for the file, and its own error says not why.
    if (loader != nullptr && IsBlocked(loader)) {
        error = std::string("this format is read only by libvips' ") + loader +
                ", which is blocked as unsafe for untrusted files (--trust-input reads it)";
    } else if (loader != nullptr && bracket != std::string::npos) {
        opened = OpenWithOptions(loader, file, path.substr(bracket), image);
    } else if (loader != nullptr && allPages && strncmp(loader, "VipsForeignLoadTiff", 19) == 0 &&
               (many = OpenManyTiffPages(loader, path, source, directories, image, unevenPages, heldBytes, error)) !=
                   TiffPages::kNotTaken) {
        opened = many != TiffPages::kFailed;
    } else if (loader != nullptr) {
        // Only page 0 when the output holds one: libvips 8.14 reads each page's header by walking
        // the directories from the start, so every page would cost the pages before it.
        opened = Open(loader, path, source, allPages, image);
        int pages = 0;
        if (opened && !allPages && vips_image_get_typeof(image.get(), VIPS_META_N_PAGES) &&
            vips_image_get_int(image.get(), VIPS_META_N_PAGES, &pages) == 0 && pages > 1)
            unevenPages = pages;
        // Pages of different sizes are not one image: page 0 alone, for a format of one page.
        // Standard input cannot be read again.
        if (!opened && allPages && path != "-") {
            error = TakeVipsError();
            unevenPages = UnevenPages(loader, path, source);
            TakeVipsError();  // what looking at each page left: the file's reason is the first
            opened = unevenPages > 0 && Open(loader, path, source, false, image);
            if (opened)
                error.clear();
        }
    }
    if (!opened && error.empty())
        error = TakeVipsError();
    if (!opened && tiff != nullptr)
        error = "truncated or corrupt TIFF: " + error;
    if (source != nullptr)
        g_object_unref(source);
    // The header's size first, which says more of a file that claims too much.
    const bool pnm = loader != nullptr && strcmp(loader, "VipsForeignLoadPpmFile") == 0;
    if (opened && many != TiffPages::kOpened)
        heldBytes = DecoderHolds(image.get(), directories);
    if (!opened || !WithinLimits(image.get(), kit::kMaxPixels, budgetBytes, heldBytes, error) ||
        !OnGifScreen(name, image, error))
        return false;
    if (imageSizeListener)
        imageSizeListener(uint64_t(image.get()->Xsize) * uint64_t(image.get()->Ysize), heldBytes);
    return (!pnm || PnmHoldsItsSamples(name, error)) && StartDecoding(image.get(), error);
}

} // namespace tarnvik::pipeline
