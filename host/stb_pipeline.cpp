// The command's file work on Windows, through the bundled single-header codec: whole images in
// memory, split into bands of rows with one filter object and thread each.
#include <stdio.h>

#include "image_pipeline.h"
#include "platform.h"
#include "stb_image_file.h"
#include "stb_recolour.h"

namespace pipeline {
namespace {

// Zero means that no count was set, and BandThreads then asks the platform on each call.
// SetThreads(0) therefore brings the default back.
unsigned bandThreads = 0;

unsigned BandThreads() { return bandThreads == 0 ? platform::ProcessorCount() : bandThreads; }

// Puts the file's name before the reason, since ReadImage, RecolourImage and WriteImage are not
// relied on to name it.
std::string WithFile(const std::string& path, const std::string& reason) { return path + ": " + reason; }

} // namespace

const char kFormatsText[] =
    "Reads PNG, JPEG, BMP, TGA, GIF, PSD, HDR, PIC and PNM;\n"
    "writes PNG or BMP, chosen by the output's extension.";
const char kWritesText[] = "the output must end in .png or .bmp";
const char kThreadsText[] = "split each image into N bands, one thread each (default: all cores)";

// This codec needs no setting up or shutting down, so Start always succeeds and Stop does nothing.
bool Start(const char*, std::string&) { return true; }

void Stop() {}

void SetThreads(unsigned threads) { bandThreads = threads; }

bool CanWrite(const std::string& output) { return CanWriteImage(output); }

// The two callbacks are left unnamed and are not called: the image is handled whole, and the
// result shows only in the return value and error. A recolouring failure is reported under the
// input's name, a write failure under the output's.
bool RecolourFile(FilterModule& module, const std::string& input, const std::string& output,
                  const std::function<void(const std::string&)>&, const ProgressFunction&, std::string& error)
{
    Image image;
    std::string reason;
    if (!ReadImage(input, image, reason)) {
        error = WithFile(input, reason);
        return false;
    }
    if (!RecolourImage(module, image, BandThreads(), reason)) {
        error = WithFile(input, reason);
        return false;
    }
    if (!WriteImage(output, image, reason)) {
        error = WithFile(output, reason);
        return false;
    }
    return true;
}

// Works on a copy because the caller's image is const and RecolourImage changes pixels in place.
// With recolour false the pixels are written as they are. A recolouring error carries no path, as
// no file is involved yet.
bool WritePng(FilterModule& module, const Image& image, bool recolour, const std::string& path, std::string& error)
{
    Image copy = image;
    std::string reason;
    if (recolour && !RecolourImage(module, copy, BandThreads(), reason)) {
        error = reason;
        return false;
    }
    if (!WriteImage(path, copy, reason)) {
        error = WithFile(path, reason);
        return false;
    }
    return true;
}

} // namespace pipeline
