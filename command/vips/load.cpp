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
#include "rules/loader_options.h"
#include "rules/memory_budget.h"
#include "rules/png_structure.h"
#include "rules/sniff.h"
#include "rules/tiff_directories.h"
#include "rules/tiff_tag_sizes.h"
#include "tiff_pages.h"

namespace tarnvik::pipeline {
namespace {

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

// What `file` (or `source`) is, from the command's own sniff of its first bytes.
rules::FileKind SniffInput(const std::string& file, VipsSource* source)
{
    if (source == nullptr)
        return rules::SniffFile(file);
    unsigned char* start = nullptr;
    const gint64 length = vips_source_sniff_at_most(source, &start, rules::kSniffBytes);
    return length > 0 ? rules::Sniff(start, size_t(length)) : rules::FileKind::kOther;
}

// The loader of gzip streams (compressed SVG), by its class name as libvips' guess gives it,
// while it stays blocked; null once --trust-input opens it. libvips' guess inflates a gzip
// stream to look for an SVG inside, and loops for ever on one that ends before the file does,
// so an untrusted one is refused from the sniff and never guessed at.
const char* BlockedGzipLoader(VipsSource* source)
{
    const char* nickname = source != nullptr ? "svgload_source" : "svgload";
    if (!IsBlocked(nickname))
        return nullptr;
    const GType type = vips_type_find("VipsOperation", nickname);
    return type != 0 ? g_type_name(type) : nickname;
}

// The TIFF loader for a file that begins as a TIFF but that libvips would not give it, because
// libtiff cannot read its first directory (a file cut short, whose directory is at its end):
// libvips finds no loader then, or its blocked ImageMagick fallback. Null for any other file.
const char* TiffLibvipsPassesOver(const std::string& file, VipsSource* source)
{
    if (SniffInput(file, source) != rules::FileKind::kTiff)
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
    if (SniffInput(path, nullptr) == rules::FileKind::kGzip && BlockedGzipLoader(nullptr) != nullptr)
        return false;
    const char* loader = vips_foreign_find_load(path.c_str());
    // A TIFF cut short is an image that fails, not a file of another kind.
    const bool read = (loader != nullptr && !IsBlocked(loader)) || TiffLibvipsPassesOver(path, nullptr) != nullptr;
    vips_error_clear();
    return read;
}

bool Load(const std::string& path, bool allPages, uint64_t budgetBytes, const SizeFunction& sizeKnown, Ref& image,
          int& unevenPages, std::string& error)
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
    const rules::NameWithOptions split = rules::SplitLoaderOptions(path);
    const bool withOptions = source == nullptr && split.hasOptions;
    const std::string& file = split.file;
    const char* gzip = SniffInput(name, source) == rules::FileKind::kGzip ? BlockedGzipLoader(source) : nullptr;
    const char* loader = gzip != nullptr     ? gzip
                         : source != nullptr ? vips_foreign_find_load_source(source)
                                             : vips_foreign_find_load(path.c_str());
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
    } else if (loader != nullptr && withOptions) {
        opened = OpenWithOptions(loader, file, "[" + split.options + "]", image);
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
    if (sizeKnown)
        sizeKnown(uint64_t(image.get()->Xsize) * uint64_t(image.get()->Ysize), heldBytes);
    return (!pnm || PnmHoldsItsSamples(name, error)) && StartDecoding(image.get(), error);
}

} // namespace tarnvik::pipeline
