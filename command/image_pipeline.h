// What the command does with one image file, behind one interface: libvips on Linux
// (vips/pipeline.cpp), the Windows Imaging Component on Windows (wic/pipeline.cpp). How a batch's
// files are run is batch/runner.h's.
#ifndef TARNVIK_COMMAND_IMAGE_PIPELINE_H
#define TARNVIK_COMMAND_IMAGE_PIPELINE_H

#include <stdint.h>

#include <functional>
#include <string>

#include "filter_module.h"
#include "pixels.h"
#include "settings.h"

namespace tarnvik::pipeline {

// For the usage text: what this build reads and writes, and what --trust-input and --threads do.
extern const char kFormatsText[];
extern const char kWritesText[];
extern const char kTrustText[];
extern const char kThreadsText[];

// The --list-formats text: what this build reads and writes, asked of the image library.
std::string FormatList();

// Starts the image library once per process, as `settings` asks (--trust-input); false, with
// `error` set, when it cannot.
bool Start(const char* programName, const Settings& settings, std::string& error);
void Stop();

// The image library and its version, for --version: "libvips 8.14.1".
std::string LibraryVersion();

// True when `output` (a file name, perhaps with saver options such as "out.jpg[Q=90]")
// names a format this build can write.
bool CanWrite(const std::string& output);

// False, with a usage line naming the option and the saver or loader, when `output`
// ("out.jpg[Qx=90]") or `input` ("in.tif[foo=1]") carries an option that its saver or loader
// does not take, or a value it cannot. Nothing is decoded: a loader is known from the input's
// first bytes.
bool SaverTakesOptions(const std::string& output, std::string& error);
bool LoaderTakesOptions(const std::string& input, std::string& error);

// True when a loader here reads `path` (judged by its content). Any thread may call it.
bool CanRead(const std::string& path);

// What --srgb will do to `input`, from its header alone ("converted from Adobe RGB (1998) to
// sRGB"); empty when its values stay as they are, or when it cannot be read (the run says why).
std::string SrgbPreview(const std::string& input);

// For --dry-run: what RecolourFile writes `input` at when `output` (or, for "-", `format`) is a
// lossy format: "JPEG quality 83, the input's"; empty for other outputs.
std::string QualityText(const std::string& input, const std::string& output, const std::string& format);

// Called now and then with how much of the current image is written: its percent, and its rows
// written of its height (of all its pages, for an image of several).
typedef std::function<void(int percent, uint64_t rows, uint64_t height)> ProgressFunction;
// Called with each note about a file: what converting it for the filter or for its output format
// meant. The front end adds the file's name.
typedef std::function<void(const std::string& note)> NoteFunction;
// Called once a file's header is read and accepted, with its pixels and what its decoders will
// hold at once; it may wait (for room in the budget a batch's files in flight share).
typedef std::function<void(uint64_t pixels, uint64_t heldBytes)> SizeFunction;

// Reads `input`, recolours it through filter objects of `module` on `threads` threads (0: the
// back end's default) and writes `output` through a temporary file beside it, renamed into place
// ("-": standard input or output, in settings.format or else the input's). False, with a one-line
// `reason` (no file name: the front end adds it), when anything fails; no output is left then.
// `sizeKnown`, when given, hears of the file's size before any pixel is decoded.
bool RecolourFile(kit::FilterModule& module, const Settings& settings, const std::string& input,
                  const std::string& output, unsigned threads, const NoteFunction& note,
                  const ProgressFunction& progress, std::string& reason, const SizeFunction& sizeKnown = nullptr);

// Writes `image` as PNG to `path` (the demo's charts); false with the reason.
bool WritePng(const Image& image, const std::string& path, std::string& reason);

} // namespace tarnvik::pipeline

#endif
