// The command line: what the user asked for, checked before any file is touched and without
// the image library (main checks what needs it), and the usage text.
#ifndef TARNVIK_COMMAND_OPTIONS_H
#define TARNVIK_COMMAND_OPTIONS_H

#include <stdint.h>

#include <string>
#include <vector>

#include "settings.h"

namespace tarnvik::command {

// Exit statuses: a file failed, or the command line was wrong.
const int kFailure = 1, kUsage = 2;

// "-" as INPUT or OUTPUT: standard input or output.
const char kStandardStream[] = "-";

// printf format: the pipeline's formats text, its --trust-input text, then its --threads text.
extern const char kUsageText[];

struct Options {
    std::vector<std::string> inputs;
    std::string output;  // the single-file mode's OUTPUT
    std::string outDir, format, module, demoDir;
    bool demo = false, info = false, help = false, version = false, trustInput = false, listFormats = false;
    bool recursive = false, plan = false, results = false, srgb = false;
    bool noClobber = false, quiet = false, dryRun = false;
    unsigned threads = 0, jobs = 0;  // 0: chosen from the cores and the files
    uint64_t maxMemory = 0;          // 0: the default budget
    double secondsPerMegapixel = -1;  // --time-limit; below 0: the default
};

// Prints `message` as a usage error; returns kUsage.
int UsageError(const std::string& message);

// True when the command line is good; else false with what is wrong in `problem`, for
// UsageError. Touches no file, prints nothing and calls no image library.
bool ParseOptions(int argc, char** argv, Options& options, std::string& problem);

// The settings of a run, from its options.
Settings SettingsFrom(const Options& options);

} // namespace tarnvik::command

#endif
