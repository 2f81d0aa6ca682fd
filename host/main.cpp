// tarnvik: recolours image files to hue 210° through a Tarnvik filter module loaded at run time.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <set>
#include <string>
#include <vector>

#include "filter_module.h"
#include "image_file.h"
#include "platform.h"
#include "recolour.h"
#include "test_chart.h"

#ifndef TARNVIK_VERSION
#define TARNVIK_VERSION "unknown"
#endif

namespace {

// Exit statuses besides 0: 1 when the work failed, 2 when the command line was wrong, so that
// scripts can tell the two apart.
const int kFailure = 1, kUsage = 2;

const char kUsageText[] =
    "usage: tarnvik [options] INPUT OUTPUT\n"
    "       tarnvik [options] INPUT... --out-dir DIR\n"
    "       tarnvik [options] --demo [DIR]\n"
    "       tarnvik [options] --info\n"
    "\n"
    "Recolours images so that every pixel takes the hue 210 degrees (a blue) at the same\n"
    "saturation and value. Reads PNG, JPEG, BMP, TGA, GIF, PSD, HDR, PIC and PNM; writes PNG or\n"
    "BMP, chosen by the output's extension (in --out-dir, the input's name with .png).\n"
    "\n"
    "  --out-dir DIR   write each INPUT's result into DIR\n"
    "  --demo [DIR]    draw a test chart, recolour it, write both as PNG (default out/demo)\n"
    "  --info          show the module, its filter id and its id list\n"
    "  --module PATH   the filter module (default: the one beside this program)\n"
    "  --threads N     split each image into N bands, one thread each (default: all cores)\n"
    "  --help          this text\n"
    "  --version       the version\n";

// An empty string or zero threads means that the option was not given. ParseOptions leaves these
// as they are; main fills in the thread count and module path, and RunDemo the folder.
struct Options {
    std::vector<std::string> inputs;
    std::string outDir, module, demoDir;
    bool demo = false, info = false, help = false, version = false;
    unsigned threads = 0;
};

// Returns the status as well as printing, so that ParseOptions can report and leave in one
// statement.
int UsageError(const std::string& message)
{
    fprintf(stderr, "tarnvik: %s\n(tarnvik --help shows the usage)\n", message.c_str());
    return kUsage;
}

// Returns 0 when the command line is good, else the exit status after a message.
int ParseOptions(int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--version") {
            options.version = true;
        } else if (arg == "--info") {
            options.info = true;
        } else if (arg == "--demo") {
            options.demo = true;
            // DIR is optional: the next argument is taken as the folder unless it starts with two
            // dashes. "--demo charts" draws into charts, while "--demo --threads 4" keeps the
            // default folder and still reads the thread count.
            if (i + 1 < argc && strncmp(argv[i + 1], "--", 2) != 0)
                options.demoDir = argv[++i];
        } else if (arg == "--out-dir" || arg == "--module" || arg == "--threads") {
            if (i + 1 >= argc)
                return UsageError(arg + " needs a value");
            const char* v = argv[++i];
            if (arg == "--out-dir") {
                options.outDir = v;
            } else if (arg == "--module") {
                options.module = v;
            } else {
                char* end = nullptr;
                const long n = strtol(v, &end, 10);
                // The end pointer catches trailing text, so "8x" is refused although strtol reads
                // 8 from it, and the first test catches an empty value. A number too large for
                // long comes back as LONG_MAX and fails the upper limit.
                if (*v == '\0' || *end != '\0' || n < 1 || n > 1024)
                    return UsageError(std::string("--threads takes a number from 1 to 1024, not '") + v + "'");
                options.threads = unsigned(n);
            }
        } else if (arg.size() > 1 && arg[0] == '-') {
            return UsageError("unknown option '" + arg + "'");
        } else {
            // A lone "-" also lands here as a file name, since the option test above asks for more
            // than one character.
            options.inputs.push_back(arg);
        }
    }
    // Help and version need no inputs, so they skip the checks below. The loop has already seen
    // the whole line, though: "--help --bogus" is still a usage error.
    if (options.help || options.version)
        return 0;
    // Input files count as one mode however many there are, so a sum of exactly 1 means that one
    // kind of work was asked for.
    const int modes = int(options.demo) + int(options.info) + int(!options.inputs.empty());
    if (modes == 0)
        return UsageError("nothing to do: give INPUT OUTPUT, --out-dir, --demo or --info");
    if (modes > 1)
        return UsageError("--demo, --info and input files do not go together");
    if (!options.inputs.empty()) {
        if (options.outDir.empty() && options.inputs.size() != 2)
            return UsageError("give one INPUT and one OUTPUT, or several inputs with --out-dir");
        // Without --out-dir the second input is really the output. Its extension is tested here so
        // that a wrong one fails before the module is loaded or an image decoded.
        if (options.outDir.empty() && !CanWriteImage(options.inputs[1]))
            return UsageError("cannot write '" + options.inputs[1] + "': the output must end in .png or .bmp");
    }
    return 0;
}

// Both separators count on every platform. "photos/a.b.jpg" gives "a.b", and a name whose only dot
// comes first, such as ".hidden", is kept whole rather than becoming empty.
std::string BaseNameWithoutExtension(const std::string& path)
{
    const size_t slash = path.find_last_of("/\\");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.find_last_of('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

// Reads, recolours and writes one file; prints the reason and returns false on failure.
bool RecolourFile(FilterModule& module, const std::string& input, const std::string& output, unsigned threads)
{
    // One Image passes through all three steps and is recoloured in place. The output is written
    // last, so a failure to read or recolour leaves an existing output file alone.
    Image image;
    std::string error;
    if (!ReadImage(input, image, error)) {
        fprintf(stderr, "tarnvik: %s: %s\n", input.c_str(), error.c_str());
        return false;
    }
    if (!RecolourImage(module, image, threads, error)) {
        fprintf(stderr, "tarnvik: %s: %s\n", input.c_str(), error.c_str());
        return false;
    }
    if (!WriteImage(output, image, error)) {
        fprintf(stderr, "tarnvik: %s: %s\n", output.c_str(), error.c_str());
        return false;
    }
    return true;
}

int RunBatch(FilterModule& module, const Options& options)
{
    if (!platform::MakeFolder(options.outDir)) {
        fprintf(stderr, "tarnvik: %s: cannot create the folder\n", options.outDir.c_str());
        return kFailure;
    }
    const bool progress = platform::StderrIsTerminal();
    // Output paths claimed so far. Folders and extensions are dropped from the names, so a/x.jpg
    // and b/x.bmp both map to DIR/x.png; the second is refused rather than overwriting the first
    // result.
    std::set<std::string> outputs;
    size_t failed = 0;
    for (size_t i = 0; i < options.inputs.size(); ++i) {
        const std::string& input = options.inputs[i];
        const std::string output = options.outDir + "/" + BaseNameWithoutExtension(input) + ".png";
        if (progress)
            fprintf(stderr, "\r\033[K");  // messages about this file start on a clean line
        // The name is claimed before the file is processed, so it stays taken even when that input
        // then fails. A failure is counted and the loop goes on to the next file.
        if (!outputs.insert(output).second) {
            fprintf(stderr, "tarnvik: %s: an earlier input already writes %s\n", input.c_str(), output.c_str());
            ++failed;
        } else if (!RecolourFile(module, input, output, options.threads)) {
            ++failed;
        }
        // No newline here: the next round returns to the start of this line and clears it. The
        // number counts files dealt with, failed ones included.
        if (progress)
            fprintf(stderr, "%zu of %zu files done", i + 1, options.inputs.size());
    }
    if (progress)
        fprintf(stderr, "\n");
    if (failed > 0) {
        fprintf(stderr, "tarnvik: %zu of %zu files failed\n", failed, options.inputs.size());
        return kFailure;
    }
    return 0;
}

int RunDemo(FilterModule& module, const Options& options)
{
    const std::string dir = options.demoDir.empty() ? "out/demo" : options.demoDir;
    if (!platform::MakeFolder(dir)) {
        fprintf(stderr, "tarnvik: %s: cannot create the folder\n", dir.c_str());
        return kFailure;
    }
    Image chart = DrawTestChart();
    const std::string before = dir + "/chart.png", after = dir + "/chart-blue.png";
    std::string error;
    // The untouched chart has to be written first, because RecolourImage changes the same Image in
    // place.
    if (!WriteImage(before, chart, error)) {
        fprintf(stderr, "tarnvik: %s: %s\n", before.c_str(), error.c_str());
        return kFailure;
    }
    if (!RecolourImage(module, chart, options.threads, error)) {
        fprintf(stderr, "tarnvik: %s\n", error.c_str());
        return kFailure;
    }
    if (!WriteImage(after, chart, error)) {
        fprintf(stderr, "tarnvik: %s: %s\n", after.c_str(), error.c_str());
        return kFailure;
    }
    // The paths go to standard output only once both files are written; errors go to standard
    // error.
    printf("%s\n%s\n", before.c_str(), after.c_str());
    return 0;
}

int RunInfo(FilterModule& module, const std::string& modulePath)
{
    std::unique_ptr<FilterObject> filter = module.Create();
    if (!filter) {
        fprintf(stderr, "tarnvik: %s: CreateInstance gave no filter object\n", modulePath.c_str());
        return kFailure;
    }
    const uint32_t id = filter->Id();
    // The id is read as four characters, lowest byte first, with a zero to end the string:
    // 0x44434241 would print as ABCD.
    char idText[5] = {char(id), char(id >> 8), char(id >> 16), char(id >> 24), 0};
    printf("module: %s\nfilter id: %s (0x%08X)\nid list:", modulePath.c_str(), idText, id);
    const char* entry = filter->IdList();
    if (entry == nullptr) {
        printf(" (not available)\n");
        return kFailure;
    }
    printf(" %.4s", entry);
    // NextIdInList returns a pointer to the character just before the next id, so the id starts at
    // next + 1, and that is also the position to search from. The precision in %.4s stops the
    // print after four characters, since the list runs on behind each id.
    for (const char* next = filter->NextIdInList(entry); next != nullptr; next = filter->NextIdInList(next + 1))
        printf(" %.4s", next + 1);
    printf("\n");
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    // Zero means go on; any other value is already the exit status, with its message printed.
    if (int status = ParseOptions(argc, argv, options))
        return status;
    // Help and version are answered before the module is loaded, so they work even when there is
    // none.
    if (options.help) {
        fputs(kUsageText, stdout);
        return 0;
    }
    if (options.version) {
        printf("tarnvik %s\n", TARNVIK_VERSION);
        return 0;
    }
    // Zero can only mean that --threads was absent, since ParseOptions refuses it as a value.
    if (options.threads == 0)
        options.threads = platform::ProcessorCount();
    const std::string modulePath =
        options.module.empty() ? platform::ExecutableFolder() + platform::DefaultModuleName() : options.module;
    std::string error;
    // The module is owned here and outlives the Run functions, so the filter object RunInfo makes
    // is gone before the library is unloaded.
    std::unique_ptr<FilterModule> module = FilterModule::Load(modulePath, error);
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
    // ParseOptions has made sure that without --out-dir there are exactly two names, so both
    // indexes exist.
    return RecolourFile(*module, options.inputs[0], options.inputs[1], options.threads) ? 0 : kFailure;
}
