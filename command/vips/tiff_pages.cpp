// libvips reads a TIFF through a source; a custom source shows each loader the file with the
// header's first-directory offset changed to its run's first page, so that no loader walks more
// than kPagesPerLoader directories to find a page.
#include "tiff_pages.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <tiffio.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

#include "decoder_memory.h"

namespace tarnvik::pipeline {
namespace {

// The file's bytes, shared by every loader's source and let go with the last of them: read at
// its descriptor, or, for standard input, from libvips' map of its source (which holds a pipe
// whole, as its TIFF loader would).
struct Contents {
    int descriptor = -1;
    VipsSource* source = nullptr;
    const unsigned char* mapped = nullptr;
    int64_t size = 0;
    ~Contents()
    {
        if (descriptor >= 0)
            close(descriptor);
        if (source != nullptr)
            g_object_unref(source);
    }
    int64_t Read(void* buffer, int64_t length, int64_t at) const
    {
        if (at < 0 || at >= size || length <= 0)
            return 0;
        length = std::min(length, size - at);
        if (mapped != nullptr) {
            memcpy(buffer, mapped + at, size_t(length));
            return length;
        }
        return pread(descriptor, buffer, size_t(length), off_t(at));
    }
};

// A place in the contents, read and moved as in a file.
struct Cursor {
    const Contents* contents = nullptr;
    int64_t position = 0;
    int64_t Read(void* buffer, int64_t length)
    {
        const int64_t got = contents->Read(buffer, length, position);
        if (got > 0)
            position += got;
        return got;
    }
    int64_t Seek(int64_t offset, int whence)
    {
        const int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? position : whence == SEEK_END ? contents->size : -1;
        if (base < 0 || base + offset < 0)
            return -1;
        position = base + offset;
        return position;
    }
};

// Bytes of the file shown changed: a directory offset.
struct Patch {
    int64_t at = 0;
    size_t bytes = 0;
    unsigned char value[8] = {};
};

// What one loader sees: the file with its header's first-directory offset at its run's first
// page, and the last page's next-directory offset at 0, so that its run is the whole file to it
// (libvips also counts a file's pages by walking all of them).
struct PageRun {
    std::shared_ptr<const Contents> contents;
    // libvips reads a loader's source from one worker at a time, under GLib locks that TSan
    // cannot see; this lock of our own makes that order plain.
    std::mutex lock;
    Cursor cursor;
    Patch patches[2];
};

// What a run holds beyond its loader's cache: its state, and rows of buffers.
constexpr uint64_t kRunBytes = 256 * 1024, kRunRows = 256;

gint64 ReadRun(VipsSourceCustom*, void* buffer, gint64 length, gpointer data)
{
    PageRun& run = *static_cast<PageRun*>(data);
    std::lock_guard<std::mutex> hold(run.lock);
    const int64_t at = run.cursor.position, got = run.cursor.Read(buffer, length);
    for (const Patch& patch : run.patches) {
        const int64_t from = std::max(at, patch.at), to = std::min(at + got, patch.at + int64_t(patch.bytes));
        if (from < to)
            memcpy(static_cast<unsigned char*>(buffer) + (from - at), patch.value + (from - patch.at), size_t(to - from));
    }
    return got;
}

gint64 SeekRun(VipsSourceCustom*, gint64 offset, int whence, gpointer data)
{
    PageRun& run = *static_cast<PageRun*>(data);
    std::lock_guard<std::mutex> hold(run.lock);
    return run.cursor.Seek(offset, whence);
}

void FreeRun(gpointer data) { delete static_cast<PageRun*>(data); }

int Quiet(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// libtiff's reading of the contents, for the walk over their directories.
tmsize_t ReadAt(thandle_t handle, void* buffer, tmsize_t length)
{
    return tmsize_t(static_cast<Cursor*>(handle)->Read(buffer, int64_t(length)));
}
tmsize_t NoWrite(thandle_t, void*, tmsize_t) { return -1; }
toff_t SeekTo(thandle_t handle, toff_t offset, int whence)
{
    return toff_t(static_cast<Cursor*>(handle)->Seek(int64_t(offset), whence));
}
int Keep(thandle_t) { return 0; }
toff_t SizeOf(thandle_t handle) { return toff_t(static_cast<Cursor*>(handle)->contents->size); }
int NoMap(thandle_t, void**, toff_t*) { return 0; }
void NoUnmap(thandle_t, void*, toff_t) {}

// The offset of each directory in the file's chain, read once from the first, and whether every
// page has the first's size; false when libtiff cannot open the file.
bool DirectoryOffsets(const Contents& contents, std::vector<uint64_t>& offsets, bool& even)
{
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetErrorHandlerExtR(options, Quiet, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options, Quiet, nullptr);
    Cursor cursor{&contents, 0};
    TIFF* tiff = TIFFClientOpenExt("pages", "rm", &cursor, ReadAt, NoWrite, SeekTo, Keep, SizeOf, NoMap, NoUnmap,
                                   options);
    TIFFOpenOptionsFree(options);
    if (tiff == nullptr)
        return false;
    even = true;
    uint32_t firstWidth = 0, firstHeight = 0;
    do {
        uint32_t width = 0, height = 0;
        TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
        TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
        if (offsets.empty()) {
            firstWidth = width;
            firstHeight = height;
        }
        even = even && width == firstWidth && height == firstHeight;
        offsets.push_back(TIFFCurrentDirOffset(tiff));
    } while (TIFFReadDirectory(tiff));
    TIFFClose(tiff);
    return true;
}

// The patches that make pages `first` to `last` (offsets in the file) the whole file; false for
// a file that is no TIFF.
bool ShowOnly(uint64_t first, uint64_t last, PageRun& run)
{
    unsigned char start[16];
    if (run.contents->Read(start, sizeof start, 0) != int64_t(sizeof start))
        return false;
    const bool little = start[0] == 'I' && start[1] == 'I', big = start[0] == 'M' && start[1] == 'M';
    const unsigned version = little ? start[2] | start[3] << 8 : start[2] << 8 | start[3];
    if ((!little && !big) || (version != 42 && version != 43))
        return false;
    const bool classic = version == 42;
    const size_t offsetBytes = classic ? 4 : 8, countBytes = classic ? 2 : 8, entryBytes = classic ? 12 : 20;
    unsigned char count[8];
    if (run.contents->Read(count, int64_t(countBytes), int64_t(last)) != int64_t(countBytes))
        return false;
    uint64_t entries = 0;
    for (size_t i = 0; i < countBytes; ++i)
        entries |= uint64_t(count[little ? i : countBytes - 1 - i]) << (8 * i);
    Patch& header = run.patches[0];
    header.at = classic ? 4 : 8;
    header.bytes = offsetBytes;
    for (size_t i = 0; i < offsetBytes; ++i)
        header.value[little ? i : offsetBytes - 1 - i] = (unsigned char)(first >> (8 * i));
    Patch& end = run.patches[1];  // value stays 0
    end.at = int64_t(last + countBytes + entries * entryBytes);
    end.bytes = offsetBytes;
    return true;
}

// libvips names pages from its first: "page 3 differs from page 0" said of a run that begins at
// page `first` is page first + 3.
void RenumberPages(int first)
{
    const std::string said = vips_error_buffer();
    const size_t at = said.find("page ");
    int page = 0, other = 0;
    if (at == std::string::npos || sscanf(said.c_str() + at, "page %d differs from page %d", &page, &other) != 2)
        return;
    vips_error_clear();
    vips_error("tiff2vips", "page %d differs from page %d", first + page, first + other);
}

// The first run of a named file is read from the file itself, so that its loader knows the file
// (for the tiles it caches); the others through a source of their own.
bool OpenRun(const std::shared_ptr<const Contents>& contents, const std::string& path,
             const std::vector<uint64_t>& offsets, int first, int count, Ref& image)
{
    if (first == 0 && !path.empty())
        return vips_tiffload(path.c_str(), image.out(), "n", count, "access", VIPS_ACCESS_SEQUENTIAL, "fail_on",
                             VIPS_FAIL_ON_ERROR, nullptr) == 0;
    auto* run = new PageRun;
    run->contents = contents;
    run->cursor.contents = contents.get();
    if (!ShowOnly(offsets[size_t(first)], offsets[size_t(first + count - 1)], *run)) {
        delete run;
        vips_error("tiff2vips", "%s", "not a TIFF file");
        return false;
    }
    VipsSourceCustom* source = vips_source_custom_new();
    g_object_set_data_full(G_OBJECT(source), "tarnvik-page-run", run, FreeRun);
    g_signal_connect(source, "read", G_CALLBACK(ReadRun), run);
    g_signal_connect(source, "seek", G_CALLBACK(SeekRun), run);
    const bool opened = vips_tiffload_source(VIPS_SOURCE(source), image.out(), "n", count, "access",
                                             VIPS_ACCESS_SEQUENTIAL, "fail_on", VIPS_FAIL_ON_ERROR, nullptr) == 0;
    g_object_unref(source);  // the loader keeps its own reference
    if (!opened)
        RenumberPages(first);
    return opened;
}

bool SameLayout(VipsImage* a, VipsImage* b)
{
    return a->Xsize == b->Xsize && a->Bands == b->Bands && a->BandFmt == b->BandFmt && a->Coding == b->Coding &&
           a->Type == b->Type && vips_image_get_page_height(a) == vips_image_get_page_height(b);
}

} // namespace

TiffPages OpenEveryTiffPage(const std::string& path, VipsSource* source, int pages, const tiff::Directories& tiff,
                            Ref& image, uint64_t& heldBytes, std::string& error)
{
    auto contents = std::make_shared<Contents>();
    if (source != nullptr) {
        g_object_ref(source);
        contents->source = source;
        size_t length = 0;
        contents->mapped = static_cast<const unsigned char*>(vips_source_map(source, &length));
        contents->size = int64_t(length);
        if (contents->mapped == nullptr) {
            error = TakeVipsError();
            return TiffPages::kFailed;
        }
    } else {
        contents->descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        struct stat info;
        if (contents->descriptor < 0 || fstat(contents->descriptor, &info) != 0) {
            error = std::string("cannot read the file: ") + strerror(errno);
            return TiffPages::kFailed;
        }
        contents->size = int64_t(info.st_size);
    }
    std::vector<uint64_t> offsets;
    bool even = true;
    if (!DirectoryOffsets(*contents, offsets, even))
        return TiffPages::kNotTaken;
    if (!even)
        return TiffPages::kUneven;
    if (offsets.size() != size_t(pages))
        return TiffPages::kNotTaken;
    const std::string file = source != nullptr ? std::string() : path;
    std::vector<Ref> runs((size_t(pages) + kPagesPerLoader - 1) / kPagesPerLoader);
    for (size_t i = 0; i < runs.size(); ++i) {
        const int first = int(i) * kPagesPerLoader, count = std::min(kPagesPerLoader, pages - first);
        const bool opened = OpenRun(contents, file, offsets, first, count, runs[i]);
        if (!opened)
            error = TakeVipsError();
        // When a run's own first page is unlike the file's first, that page is the one to name,
        // not the next one its loader finds unlike it.
        Ref firstOfRun;
        VipsImage* compared = runs[i].get();
        if (!opened && i > 0 && OpenRun(contents, file, offsets, first, 1, firstOfRun))
            compared = firstOfRun.get();
        if (compared != nullptr && !SameLayout(runs[0].get(), compared)) {
            vips_error("tiff2vips", "page %d differs from page 0", first);
            error = TakeVipsError();
            return TiffPages::kFailed;
        }
        if (!opened) {
            vips_error_clear();  // what the look at the run's first page left
            return TiffPages::kFailed;
        }
    }
    // Each loader keeps what it cached for its run (a tiled file's tiles) until the image goes,
    // and its own state and the buffers of the threads that read it (measured: 20,000 pages of
    // 64 x 64 grey held some 260 KB a run; 2,000 of 2000 x 16 RGB some 1.4 MB).
    const VipsImage* page = runs[0].get();
    const uint64_t rowBytes = uint64_t(page->Xsize) * uint64_t(page->Bands) * uint64_t(vips_format_sizeof(page->BandFmt));
    heldBytes = uint64_t(runs.size()) * (DecoderHolds(runs[0].get(), tiff) + kRunBytes + kRunRows * rowBytes);
    // Joined in pairs, so that a request passes few joins on its way to its run.
    while (runs.size() > 1) {
        std::vector<Ref> joined((runs.size() + 1) / 2);
        for (size_t i = 0; i + 1 < runs.size(); i += 2)
            if (vips_join(runs[i].get(), runs[i + 1].get(), joined[i / 2].out(), VIPS_DIRECTION_VERTICAL, nullptr) != 0) {
                error = TakeVipsError();
                return TiffPages::kFailed;
            }
        if (runs.size() % 2 == 1) {
            g_object_ref(runs.back().get());
            joined.back().Reset(runs.back().get());
        }
        runs.swap(joined);
    }
    image.Reset(runs[0].get());
    g_object_ref(runs[0].get());
    vips_image_set_int(image.get(), VIPS_META_N_PAGES, pages);
    return TiffPages::kOpened;
}

} // namespace tarnvik::pipeline
