// Parsing the command line with getopt_long, and the usage text.
#include "options.h"

#include <getopt.h>
#include <stdio.h>
#include <stdlib.h>

#include "image_pipeline.h"

namespace command {

const char kUsageText[] =
    "usage: tarnvik [options] INPUT OUTPUT\n"
    "       tarnvik [options] INPUT... --out-dir DIR [--format EXT]   (INPUT may be a folder)\n"
    "       tarnvik [options] --demo [DIR]\n"
    "       tarnvik [options] --info\n"
    "\n"
    "Recolours images so that every pixel takes the hue 210 degrees (a blue) at the same\n"
    "saturation and value. %s\n"
    "\n"
    "  --out-dir DIR   write each INPUT's result into DIR, under the input's name\n"
    "  --format EXT    in --out-dir, write this format instead of the input's (png, jpg[Q=90])\n"
    "  --recursive     for folder inputs, walk their subfolders too, mirrored under --out-dir\n"
    "  --jobs N        files in flight at once in --out-dir (default: from the cores and files)\n"
    "  --demo [DIR]    draw a test chart, recolour it, write both as PNG (default out/demo)\n"
    "  --info          show the module, its filter id and its id list\n"
    "  --module PATH   the filter module (default: the one beside this program)\n"
    "  --threads N     %s\n"
    "  --help          this text\n"
    "  --version       the version\n";

int UsageError(const std::string& message)
{
    fprintf(stderr, "tarnvik: %s\n(tarnvik --help shows the usage)\n", message.c_str());
    return kUsage;
}

namespace {

bool ParseCount(const char* text, unsigned& count)
{
    char* end = nullptr;
    const long n = strtol(text, &end, 10);
    if (*text == '\0' || *end != '\0' || n < 1 || n > 1024)
        return false;
    count = unsigned(n);
    return true;
}

} // namespace

int ParseOptions(int argc, char** argv, Options& options)
{
    enum { kOutDir = 256, kFormat, kDemo, kInfo, kModule, kThreads, kJobs, kRecursive, kBatchWorker, kVersion };
    static const option longOptions[] = {
        {"out-dir", required_argument, nullptr, kOutDir}, {"format", required_argument, nullptr, kFormat},
        {"demo", no_argument, nullptr, kDemo},            {"info", no_argument, nullptr, kInfo},
        {"module", required_argument, nullptr, kModule},  {"threads", required_argument, nullptr, kThreads},
        {"jobs", required_argument, nullptr, kJobs},      {"recursive", no_argument, nullptr, kRecursive},
        {"batch-worker", no_argument, nullptr, kBatchWorker},
        {"help", no_argument, nullptr, 'h'},              {"version", no_argument, nullptr, kVersion},
        {nullptr, 0, nullptr, 0}};
    opterr = 0;  // its messages are not in this program's style
    int option;
    while ((option = getopt_long(argc, argv, ":h", longOptions, nullptr)) != -1) {
        switch (option) {
        case 'h': options.help = true; break;
        case kVersion: options.version = true; break;
        case kInfo: options.info = true; break;
        case kDemo: options.demo = true; break;
        case kOutDir: options.outDir = optarg; break;
        case kFormat: options.format = optarg; break;
        case kModule: options.module = optarg; break;
        case kThreads:
        case kJobs:
            if (!ParseCount(optarg, option == kThreads ? options.threads : options.jobs))
                return UsageError(std::string(option == kThreads ? "--threads" : "--jobs") +
                                  " takes a number from 1 to 1024, not '" + optarg + "'");
            break;
        case kRecursive: options.recursive = true; break;
        case kBatchWorker: options.batchWorker = true; break;
        case ':': return UsageError(std::string(argv[optind - 1]) + " needs a value");
        default: return UsageError(std::string("unknown option '") + argv[optind - 1] + "'");
        }
    }
    for (int i = optind; i < argc; ++i)
        options.inputs.push_back(argv[i]);
    if (options.help || options.version || options.batchWorker)
        return 0;
    if (options.demo && options.inputs.size() <= 1) {  // --demo [DIR]
        if (!options.inputs.empty())
            options.demoDir = options.inputs[0];
        options.inputs.clear();
    }
    const int modes = int(options.demo) + int(options.info) + int(!options.inputs.empty());
    if (modes == 0)
        return UsageError("nothing to do: give INPUT OUTPUT, --out-dir, --demo or --info");
    if (modes > 1)
        return UsageError("--demo, --info and input files do not go together");
    if (!options.format.empty() && options.outDir.empty())
        return UsageError("--format goes with --out-dir");
    if ((options.jobs > 0 || options.recursive) && options.outDir.empty())
        return UsageError(std::string(options.jobs > 0 ? "--jobs" : "--recursive") + " goes with --out-dir");
    if (!options.inputs.empty()) {
        if (options.outDir.empty() && options.inputs.size() != 2)
            return UsageError("give one INPUT and one OUTPUT, or several inputs with --out-dir");
        if (options.outDir.empty() && !pipeline::CanWrite(options.inputs[1]))
            return UsageError("cannot write '" + options.inputs[1] + "': " + pipeline::kWritesText);
        if (!options.format.empty() && !pipeline::CanWrite("x." + options.format))
            return UsageError("--format " + options.format + ": " + pipeline::kWritesText);
    }
    return 0;
}

} // namespace command
