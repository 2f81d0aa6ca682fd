// What the command does with image files, behind one interface: libvips on Linux
// (vips/pipeline.cpp), the Windows Imaging Component on Windows (wic/pipeline.cpp).
#ifndef TARNVIK_COMMAND_IMAGE_PIPELINE_H
#define TARNVIK_COMMAND_IMAGE_PIPELINE_H

#include <stdint.h>

#include <functional>
#include <string>
#include <vector>

#include "filter_module.h"
#include "pixels.h"

namespace pipeline {

// For the usage text: what this build reads and writes, and what --trust-input and --threads do.
extern const char kFormatsText[];
extern const char kWritesText[];
extern const char kTrustText[];
extern const char kThreadsText[];

// The --list-formats text: what this build reads and writes, asked of the image library.
std::string FormatList();

// Starts the image library once per process; false, with `error` set, when it cannot.
bool Start(const char* programName, std::string& error);
void Stop();

// Worker threads for one image; 0 keeps the library's default.
void SetThreads(unsigned threads);

// Images whose codecs would hold more than `bytes` at once are refused from their header.
void SetMemoryBudget(uint64_t bytes);

// Also reads the formats the library reads only with decoders it marks unsafe for untrusted
// files (--trust-input).
void TrustInput();

// The format ("png", "jpg[Q=90]") written when the output is "-" (standard output); empty
// keeps the input's.
void SetStandardOutputFormat(const std::string& format);

// True when `output` (a file name, perhaps with saver options such as "out.jpg[Q=90]")
// names a format this build can write.
bool CanWrite(const std::string& output);

// True when a loader here reads `path` (judged by its content). Any thread may call it.
bool CanRead(const std::string& path);

// Called now and then with how much of the current image is written, 0 to 100.
typedef std::function<void(int percent)> ProgressFunction;

// Reads `input`, recolours it through filter objects of `module` and writes `output` through a
// temporary file beside it, renamed into place ("-": standard input or output). Lines about conversions the filter needed go to
// `note`. False, with a one-line reason in `error`, when anything fails; no output is left then.
bool RecolourFile(kit::FilterModule& module, const std::string& input, const std::string& output,
                  const std::function<void(const std::string&)>& note, const ProgressFunction& progress,
                  std::string& error);

// One file of a batch, and what is heard of it while it is in flight. The callbacks are called
// one at a time, never together, with the file's index in the batch.
struct BatchFile {
    std::string input, output;
};
struct BatchEvents {
    std::function<void(size_t file, const std::string& note)> note;
    std::function<void(size_t file, int percent)> progress;
    std::function<void(size_t file, bool done, const std::string& error)> finished;
};
struct BatchSettings {
    std::string modulePath;  // the module `RecolourFiles` was given, for workers that load it again
    unsigned inFlight = 1;   // files at once
    unsigned threads = 0;    // worker threads for one file; 0: the cores shared by the files in flight
    bool trustInput = false;  // as --trust-input, for workers that start anew
    uint64_t maxMemory = 0;   // as --max-memory, for workers that start anew; 0: the default
    double secondsPerMegapixel = 0;  // a file's time limit (time_limit.h), where files can be stopped; 0: none
};

// Recolours every file as RecolourFile does, `settings.inFlight` files at once, each file's
// failure its own. Returns when every file has finished.
void RecolourFiles(kit::FilterModule& module, const std::vector<BatchFile>& files, const BatchSettings& settings,
                   const BatchEvents& events);

// The worker side of RecolourFiles where it runs files in processes of their own: serves files
// over descriptor 3 until it closes; the exit status.
int ServeBatch(kit::FilterModule& module);

// Writes `image` as PNG to `path` (the demo's charts).
bool WritePng(const Image& image, const std::string& path, std::string& error);

} // namespace pipeline

#endif
