// What the command does with image files, behind one interface: libvips on Linux
// (vips/pipeline.cpp), the Windows Imaging Component on Windows (wic/pipeline.cpp).
#ifndef TARNVIK_COMMAND_IMAGE_PIPELINE_H
#define TARNVIK_COMMAND_IMAGE_PIPELINE_H

#include <functional>
#include <string>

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

// Also reads the formats the library reads only with decoders it marks unsafe for untrusted
// files (--trust-input).
void TrustInput();

// The format ("png", "jpg[Q=90]") written when the output is "-" (standard output); empty
// keeps the input's.
void SetStandardOutputFormat(const std::string& format);

// True when `output` (a file name, perhaps with saver options such as "out.jpg[Q=90]")
// names a format this build can write.
bool CanWrite(const std::string& output);

// Called now and then with how much of the current image is written, 0 to 100.
typedef std::function<void(int percent)> ProgressFunction;

// Reads `input`, recolours it through filter objects of `module` and writes `output` through a
// temporary file beside it, renamed into place ("-": standard input or output). Lines about conversions the filter needed go to
// `note`. False, with a one-line reason in `error`, when anything fails; no output is left then.
bool RecolourFile(kit::FilterModule& module, const std::string& input, const std::string& output,
                  const std::function<void(const std::string&)>& note, const ProgressFunction& progress,
                  std::string& error);

// Writes `image` as PNG to `path` (the demo's charts).
bool WritePng(const Image& image, const std::string& path, std::string& error);

} // namespace pipeline

#endif
