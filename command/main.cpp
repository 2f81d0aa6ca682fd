// tarnvik: recolours image files to hue 210° through a Tarnvik filter module loaded at run time.
#include <getopt.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <set>
#include <string>
#include <vector>

#include "band_filter.h"
#include "filter_module.h"
#include "image_pipeline.h"
#include "platform.h"
#include "test_chart.h"

#ifndef TARNVIK_VERSION
#define TARNVIK_VERSION "unknown"
#endif

namespace {

const int kFailure = 1, kUsage = 2;

const char kUsageText[] =
    "usage: tarnvik [options] INPUT OUTPUT\n"
    "       tarnvik [options] INPUT... --out-dir DIR [--format EXT]\n"
    "       tarnvik [options] --demo [DIR]\n"
    "       tarnvik [options] --info\n"
    "\n"
    "Recolours images so that every pixel takes the hue 210 degrees (a blue) at the same\n"
    "saturation and value. %s\n"
    "\n"
    "  --out-dir DIR   write each INPUT's result into DIR, under the input's name\n"
    "  --format EXT    in --out-dir, write this format instead of the input's (png, jpg[Q=90])\n"
    "  --demo [DIR]    draw a test chart, recolour it, write both as PNG (default out/demo)\n"
    "  --info          show the module, its filter id and its id list\n"
    "  --module PATH   the filter module (default: the one beside this program)\n"
    "  --threads N     %s\n"
    "  --help          this text\n"
    "  --version       the version\n";

struct Options {
    std::vector<std::string> inputs;
    std::string outDir, format, module, demoDir;
    bool demo = false, info = false, help = false, version = false;
    unsigned threads = 0;
};

int UsageError(const std::string& message)
{
    fprintf(stderr, "tarnvik: %s\n(tarnvik --help shows the usage)\n", message.c_str());
    return kUsage;
}

// Returns 0 when the command line is good, else the exit status after a message.
int ParseOptions(int argc, char** argv, Options& options)
{
    enum { kOutDir = 256, kFormat, kDemo, kInfo, kModule, kThreads, kVersion };
    static const option longOptions[] = {
        {"out-dir", required_argument, nullptr, kOutDir}, {"format", required_argument, nullptr, kFormat},
        {"demo", no_argument, nullptr, kDemo},            {"info", no_argument, nullptr, kInfo},
        {"module", required_argument, nullptr, kModule},  {"threads", required_argument, nullptr, kThreads},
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
        case kThreads: {
            char* end = nullptr;
            const long n = strtol(optarg, &end, 10);
            if (*optarg == '\0' || *end != '\0' || n < 1 || n > 1024)
                return UsageError(std::string("--threads takes a number from 1 to 1024, not '") + optarg + "'");
            options.threads = unsigned(n);
            break;
        }
        case ':': return UsageError(std::string(argv[optind - 1]) + " needs a value");
        default: return UsageError(std::string("unknown option '") + argv[optind - 1] + "'");
        }
    }
    for (int i = optind; i < argc; ++i)
        options.inputs.push_back(argv[i]);
    if (options.help || options.version)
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

std::string BaseName(const std::string& path)
{
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// In a batch: the input's own name, or its name with the format asked for.
std::string BatchOutput(const Options& options, const std::string& input)
{
    std::string name = BaseName(input);
    if (!options.format.empty()) {
        const size_t dot = name.find_last_of('.');
        name = (dot == std::string::npos || dot == 0 ? name : name.substr(0, dot)) + "." + options.format;
    }
    return options.outDir + "/" + name;
}

// One status line on a terminal, rewritten in place; error lines start on a clean line.
class ProgressLine {
public:
    explicit ProgressLine(bool shown) : shown_(shown) {}
    void Show(const std::string& text)
    {
        if (shown_) {
            fprintf(stderr, "\r\033[K%s", text.c_str());
            active_ = true;
        }
    }
    void Message(const std::string& line)
    {
        Clear();
        fprintf(stderr, "tarnvik: %s\n", line.c_str());
    }
    void Clear()
    {
        if (active_)
            fprintf(stderr, "\r\033[K");
        active_ = false;
    }

private:
    bool shown_, active_ = false;
};

bool RecolourOne(kit::FilterModule& module, const std::string& input, const std::string& output, ProgressLine& line,
                 const std::string& label)
{
    std::string error;
    const bool done = pipeline::RecolourFile(
        module, input, output, [&](const std::string& note) { line.Message(note); },
        [&](int percent) { line.Show(label + " " + std::to_string(percent) + "%"); }, error);
    if (!done)
        line.Message(error);
    return done;
}

int RunBatch(kit::FilterModule& module, const Options& options)
{
    if (!platform::MakeFolder(options.outDir)) {
        fprintf(stderr, "tarnvik: %s: cannot create the folder\n", options.outDir.c_str());
        return kFailure;
    }
    ProgressLine line(platform::StderrIsTerminal());
    std::set<std::string> outputs;
    size_t failed = 0;
    const size_t count = options.inputs.size();
    for (size_t i = 0; i < count; ++i) {
        const std::string& input = options.inputs[i];
        const std::string output = BatchOutput(options, input);
        const std::string label = std::to_string(i + 1) + " of " + std::to_string(count) + ": " + BaseName(input);
        if (!outputs.insert(output).second) {
            line.Message(input + ": an earlier input already writes " + output);
            ++failed;
        } else if (!RecolourOne(module, input, output, line, label)) {
            ++failed;
        }
        line.Show(std::to_string(i + 1) + " of " + std::to_string(count) + " files done");
    }
    line.Clear();
    if (failed > 0) {
        fprintf(stderr, "tarnvik: %zu of %zu files failed\n", failed, count);
        return kFailure;
    }
    return 0;
}

// The chart recoloured in memory, through the same band filter as strips of images.
bool RecolourChart(kit::FilterModule& module, const Image& chart, Image& recoloured, std::string& error)
{
    recoloured = chart;
    kit::BandFilter filter;
    const kit::PixelLayout layout = chart.channels >= 3 ? kit::PixelLayout::kRgb : kit::PixelLayout::kGrey;
    return filter.Start(module, 1, error) && filter.Recolour(recoloured.pixels.data(), size_t(chart.width) * chart.channels,
                                                             layout, chart.width, chart.height, error);
}

int RunDemo(kit::FilterModule& module, const Options& options)
{
    const std::string dir = options.demoDir.empty() ? "out/demo" : options.demoDir;
    if (!platform::MakeFolder(dir)) {
        fprintf(stderr, "tarnvik: %s: cannot create the folder\n", dir.c_str());
        return kFailure;
    }
    const Image chart = DrawTestChart();
    const std::string before = dir + "/chart.png", after = dir + "/chart-blue.png";
    std::string error;
    Image recoloured;
    if (!RecolourChart(module, chart, recoloured, error) || !pipeline::WritePng(chart, before, error) ||
        !pipeline::WritePng(recoloured, after, error)) {
        fprintf(stderr, "tarnvik: %s\n", error.c_str());
        return kFailure;
    }
    printf("%s\n%s\n", before.c_str(), after.c_str());
    return 0;
}

int RunInfo(kit::FilterModule& module, const std::string& modulePath)
{
    std::unique_ptr<kit::FilterObject> filter = module.Create();
    if (!filter) {
        fprintf(stderr, "tarnvik: %s: CreateInstance gave no filter object\n", modulePath.c_str());
        return kFailure;
    }
    const uint32_t id = filter->Id();
    char idText[5] = {char(id), char(id >> 8), char(id >> 16), char(id >> 24), 0};
    printf("module: %s\nfilter id: %s (0x%08X)\nid list:", modulePath.c_str(), idText, id);
    const char* entry = filter->IdList();
    if (entry == nullptr) {
        printf(" (not available)\n");
        return kFailure;
    }
    printf(" %.4s", entry);
    for (const char* next = filter->NextIdInList(entry); next != nullptr; next = filter->NextIdInList(next + 1))
        printf(" %.4s", next + 1);
    printf("\n");
    return 0;
}

int Run(const Options& options)
{
    if (options.help) {
        printf(kUsageText, pipeline::kFormatsText, pipeline::kThreadsText);
        return 0;
    }
    if (options.version) {
        printf("tarnvik %s\n", TARNVIK_VERSION);
        return 0;
    }
    pipeline::SetThreads(options.threads);
    // The module beside the program, found from the address of its own code.
    const std::string modulePath =
        options.module.empty() ? kit::ModulePath(kit::BinaryFolder(reinterpret_cast<const void*>(&UsageError)))
                               : options.module;
    std::string error;
    std::unique_ptr<kit::FilterModule> module = kit::FilterModule::Load(modulePath, error);
    if (!module) {
        fprintf(stderr, "tarnvik: %s: %s\n", modulePath.c_str(), error.c_str());
        return kFailure;
    }
    if (options.info)
        return RunInfo(*module, modulePath);
    if (options.demo)
        return RunDemo(*module, options);
    if (!options.outDir.empty())
        return RunBatch(*module, options);
    ProgressLine line(platform::StderrIsTerminal());
    const bool done = RecolourOne(*module, options.inputs[0], options.inputs[1], line, BaseName(options.inputs[0]));
    line.Clear();
    return done ? 0 : kFailure;
}

} // namespace

int main(int argc, char** argv)
{
    std::string error;
    if (!pipeline::Start(argv[0], error)) {
        fprintf(stderr, "tarnvik: %s\n", error.c_str());
        return kFailure;
    }
    Options options;
    int status = ParseOptions(argc, argv, options);
    if (status == 0)
        status = Run(options);
    pipeline::Stop();
    return status;
}
