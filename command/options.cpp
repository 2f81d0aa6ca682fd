// Parsing the command line with getopt_long, and the usage text.
#include "options.h"

#include <getopt.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "platform.h"
#include "print.h"
#include "rules/memory_budget.h"
#include "rules/time_limit.h"

namespace tarnvik::command {
namespace {

// The word getopt stopped at: for a short option, the cluster it came from ("-quality" for
// 'q'), which getopt leaves at argv[optind] until the cluster's last letter.
std::string OffendingArgument(char** argv, int argc)
{
    // For an unknown long option optopt is 0 and getopt has already stepped past the word, so it
    // is the previous one. The same holds for a missing value, where optind has reached argc, and
    // for a cluster whose last letter is the bad one, such as "-x". In "-quality" the 'q' is
    // accepted and 'u' is not; letters remain, so optind still points at that word and
    // argv[optind] is returned.
    const char* previous = argv[optind - 1];
    const size_t length = strlen(previous);
    if (optopt == 0 || optind >= argc || (length > 1 && previous[0] == '-' && previous[length - 1] == char(optopt)))
        return previous;
    return argv[optind];
}

// ".png": a name that is only an extension, which would write a hidden file.
bool IsOnlyExtension(const std::string& output)
{
    // Without a separator find_last_of gives npos, and npos + 1 is 0: the whole text is the name.
    const std::string name = output.substr(output.find_last_of(platform::kFolderSeparators) + 1);
    // Saver options go first, so that a dot inside the brackets does not count as a second one.
    // ".jpg[Q=90]" is then only an extension, while ".a.jpg" is a name with one.
    const std::string file = name.substr(0, name.find('['));
    return file.size() > 1 && file[0] == '.' && file.find('.', 1) == std::string::npos;
}

// "out/" as "out", so that names under it have one slash ("/" and "C:\\" stay).
std::string WithoutTrailingSlashes(std::string folder)
{
    // The size test comes first: it keeps the last character of "/" and makes sure that there is a
    // character before the last to look at.
    while (folder.size() > 1 && platform::IsFolderSeparator(folder.back()) && folder[folder.size() - 2] != ':')
        folder.pop_back();
    return folder;
}

} // namespace

// This is a printf format, not plain text: Main fills the three %s, in this order, with what the
// build reads and writes, what --trust-input does and what --threads does. A literal percent sign
// added here must be doubled.
const char kUsageText[] =
    "usage: tarnvik [options] INPUT OUTPUT\n"
    "       tarnvik [options] INPUT... --out-dir DIR [--format EXT]   (INPUT may be a folder)\n"
    "       tarnvik [options] --demo [DIR]\n"
    "       tarnvik --info | --list-formats\n"
    "\n"
    "Recolours images so that every pixel takes the hue 210 degrees (a blue) at the same\n"
    "saturation and value. %s\n"
    "- as INPUT reads standard input; - as OUTPUT writes standard output, in the --format given\n"
    "or else the input's.\n"
    "\n"
    "  --out-dir DIR   write each INPUT's result into DIR, under the input's name\n"
    "  --format EXT    with --out-dir or -, write this format instead of the input's (png, jpg[Q=90])\n"
    "  --recursive     for folder inputs, walk their subfolders too, mirrored under --out-dir\n"
    "  -n, --no-clobber  leave outputs that exist as they are, and skip their inputs\n"
    "  --dry-run       show each input and its output, clashes included, and write nothing\n"
    "  -q, --quiet     no notes and no progress line; errors are still shown\n"
    "  --jobs N        files in flight at once in --out-dir (default: from the cores and files)\n"
    "  --time-limit S  with --out-dir, give up a file after S seconds per megapixel, counting\n"
    "                  at least 6 megapixels (default 10; 0: no limit)\n"
    "  --plan          with --out-dir, print each INPUT, its output and why it is refused if it is,\n"
    "                  each ending in a NUL, and write nothing\n"
    "  --results       with --out-dir, print the same for each INPUT once it is done: its output\n"
    "                  when written, else why not\n"
    "  --srgb          convert each image from its colour profile to sRGB first, and write it\n"
    "                  tagged sRGB: the hue a colour-managed viewer shows is then 210 degrees\n"
    "  --trust-input   %s\n"
    "  --list-formats  the formats this build reads and writes\n"
    "  --demo [DIR]    draw a test chart, recolour it, write both as PNG (default out/demo)\n"
    "  --info          show the module, its filter id and its id list\n"
    "  --module PATH   the filter module (default: the one beside this program, or the installed one)\n"
    "  --threads N     %s\n"
    "  --max-memory SIZE  refuse images whose codecs would hold more than SIZE at once\n"
    "                  (default 1G; K, M and G suffixes)\n"
    "  --help          this text\n"
    "  --version       the version, the image library's and the module found\n";

// The status is returned rather than the process ended, so that callers can write `return
// UsageError(...)` and Main still gets to its cleanup.
int UsageError(const std::string& message)
{
    Print(stderr, "tarnvik: %s\n(tarnvik --help shows the usage)\n", message.c_str());
    return kUsage;
}

namespace {

bool ParseCount(const char* text, unsigned& count)
{
    char* end = nullptr;
    const long n = strtol(text, &end, 10);
    // `end` must have reached the end of the text, which refuses "4x", and the empty text is
    // refused by itself. A number too large for long comes back as LONG_MAX and fails the upper
    // bound. `count` is not touched on refusal.
    if (*text == '\0' || *end != '\0' || n < 1 || n > 1024)
        return false;
    count = unsigned(n);
    return true;
}

// What is wrong with the command line; empty when it is good.
std::string Problem(int argc, char** argv, Options& options)
{
    // Numbering from 256 keeps the long options' values clear of the characters getopt returns:
    // 'h', 'n', 'q', and its own ':' and '?'.
    enum {
        kOutDir = 256, kFormat, kDemo, kInfo, kModule, kThreads, kVersion, kTrustInput, kListFormats, kJobs,
        kRecursive, kMaxMemory, kDryRun, kPlan, kResults, kTimeLimit, kSrgb
    };
    static const option longOptions[] = {
        {"out-dir", required_argument, nullptr, kOutDir}, {"format", required_argument, nullptr, kFormat},
        {"demo", no_argument, nullptr, kDemo},            {"info", no_argument, nullptr, kInfo},
        {"module", required_argument, nullptr, kModule},  {"threads", required_argument, nullptr, kThreads},
        {"jobs", required_argument, nullptr, kJobs},      {"recursive", no_argument, nullptr, kRecursive},
        {"max-memory", required_argument, nullptr, kMaxMemory},
        {"no-clobber", no_argument, nullptr, 'n'},       {"quiet", no_argument, nullptr, 'q'},
        {"dry-run", no_argument, nullptr, kDryRun},
        {"help", no_argument, nullptr, 'h'},              {"version", no_argument, nullptr, kVersion},
        {"trust-input", no_argument, nullptr, kTrustInput}, {"list-formats", no_argument, nullptr, kListFormats},
        {"plan", no_argument, nullptr, kPlan},            {"results", no_argument, nullptr, kResults},
        {"time-limit", required_argument, nullptr, kTimeLimit}, {"srgb", no_argument, nullptr, kSrgb},
        {nullptr, 0, nullptr, 0}};
    opterr = 0;  // its messages are not in this program's style
    // GNU getopt takes 0, unlike 1, as a request to reset its inner state too, such as a place
    // within a cluster where an earlier parse stopped.
    optind = 0;  // from the start, however often it is called
    int option;
    // The leading ':' in the short options makes getopt return ':' for a missing value, apart from
    // '?' for an unknown option, so that the two get different messages. By default GNU getopt
    // also moves the other words behind the options: "a.png -q b.png" ends with optind at a.png,
    // followed by b.png.
    while ((option = getopt_long(argc, argv, ":hnq", longOptions, nullptr)) != -1) {
        switch (option) {
        case 'h': options.help = true; break;
        case 'n': options.noClobber = true; break;
        case 'q': options.quiet = true; break;
        case kDryRun: options.dryRun = true; break;
        case kVersion: options.version = true; break;
        case kInfo: options.info = true; break;
        case kDemo: options.demo = true; break;
        case kOutDir: options.outDir = WithoutTrailingSlashes(optarg); break;
        // A leading dot is dropped, so that ".png" and "png" mean the same: CheckFormats puts its
        // own "x." in front.
        case kFormat: options.format = optarg[0] == '.' ? optarg + 1 : optarg; break;
        case kTrustInput: options.trustInput = true; break;
        case kSrgb: options.srgb = true; break;
        case kListFormats: options.listFormats = true; break;
        case kModule: options.module = optarg; break;
        case kThreads:
        case kJobs:
            // The conditional yields a reference to one of the two fields, and ParseCount writes
            // straight into it.
            if (!ParseCount(optarg, option == kThreads ? options.threads : options.jobs))
                return std::string(option == kThreads ? "--threads" : "--jobs") +
                       " takes a number from 1 to 1024, not '" + optarg + "'";
            break;
        case kRecursive: options.recursive = true; break;
        case kPlan: options.plan = true; break;
        case kResults: options.results = true; break;
        case kMaxMemory:
            if (!rules::ParseSize(optarg, options.maxMemory))
                return std::string("--max-memory takes a size of at least 1M, such as 512M or 2G, not '") +
                       optarg + "'";
            break;
        case kTimeLimit:
            if (!rules::ParseSecondsPerMegapixel(optarg, options.secondsPerMegapixel))
                return std::string("--time-limit takes seconds per megapixel, such as 10 or 0.5 (0: none), not '") +
                       optarg + "'";
            break;
        case ':': return OffendingArgument(argv, argc) + " needs a value";
        default: return "unknown option '" + OffendingArgument(argv, argc) + "'";
        }
    }
    for (int i = optind; i < argc; ++i)
        options.inputs.push_back(argv[i]);
    // These options print their text and end, so the rules on modes below do not matter to them:
    // "--help --jobs 4" is accepted. An unknown option or a bad value has already been returned
    // from the loop, even beside --help.
    if (options.help || options.version || options.listFormats)
        return "";
    // --demo is declared without an argument, so its folder arrives as an ordinary word. It is
    // moved out of the inputs, or the count below would see two modes. With two or more words they
    // stay, and "--demo a b" is refused there.
    if (options.demo && options.inputs.size() <= 1) {  // --demo [DIR]
        if (!options.inputs.empty())
            options.demoDir = options.inputs[0];
        options.inputs.clear();
    }
    // OUTPUT is still the last of the inputs here; it is split off after the modes are checked.
    const int modes = int(options.demo) + int(options.info) + int(!options.inputs.empty());
    if (modes == 0)
        return "nothing to do: give INPUT OUTPUT, --out-dir, --demo or --info";
    if (modes > 1)
        return "--demo, --info and input files do not go together";
    if (!options.inputs.empty() && options.outDir.empty()) {
        // Just two words can be told apart as INPUT and OUTPUT; with any other number the last
        // might be an input whose output was forgotten.
        if (options.inputs.size() != 2)
            return "give one INPUT and one OUTPUT, or several inputs with --out-dir";
        options.output = options.inputs.back();
        options.inputs.pop_back();
        // Standard output by the name scripts also use: no temporary can be made beside it.
        if (options.output == "/dev/stdout")
            options.output = kStandardStream;
    }
    // This must follow the split above, which sets the output. With --out-dir the output has not
    // been set from the inputs.
    const bool toStandardOutput = options.output == kStandardStream;
    if (!options.format.empty() && options.outDir.empty() && !toStandardOutput)
        return "--format goes with --out-dir or - as the output";
    if (options.dryRun && (options.demo || options.info))
        return "--dry-run goes with input files";
    // A time limit of 0 is a real choice (no limit), so a negative value stands for "not given";
    // ParseCount gives no job count below 1, so any above 0 was asked for. When several of these
    // options lack --out-dir, the message names the first in the order tested here, not as typed:
    // "--plan --jobs 2" is told of --jobs.
    if ((options.jobs > 0 || options.recursive || options.plan || options.results ||
         options.secondsPerMegapixel >= 0) &&
        options.outDir.empty())
        return std::string(options.jobs > 0      ? "--jobs"
                           : options.recursive ? "--recursive"
                           : options.plan      ? "--plan"
                           : options.results   ? "--results"
                                               : "--time-limit") +
               " goes with --out-dir";
    if (!options.outDir.empty()) {
        // The inputs are edited in place, hence the reference. Standard input is refused because a
        // batch names each result after its input, and a stream has no name.
        for (std::string& input : options.inputs) {
            if (input == kStandardStream)
                return "- (standard input) takes one OUTPUT, not --out-dir";
            input = WithoutTrailingSlashes(input);  // a folder's files named with one slash
        }
    } else if (!options.output.empty() && !toStandardOutput && IsOnlyExtension(options.output)) {
        return "'" + options.output + "' is only an extension, not a file name (for standard output, "
               "give - and --format)";
    }
    return "";
}

} // namespace

// An empty problem is the sign of success, so each refusal in Problem has to carry a text. After a
// refusal `options` may be partly filled.
bool ParseOptions(int argc, char** argv, Options& options, std::string& problem)
{
    problem = Problem(argc, argv, options);
    return problem.empty();
}

Settings SettingsFrom(const Options& options)
{
    Settings settings;
    settings.format = options.format;
    settings.threads = options.threads;
    settings.jobs = options.jobs;
    // Zero means that --max-memory was not given, and the default that Settings starts with stays.
    if (options.maxMemory != 0)
        settings.maxMemory = options.maxMemory;
    settings.trustInput = options.trustInput;
    settings.srgb = options.srgb;
    // Here 0 is passed on, as it switches the limit off; a negative value keeps the default.
    if (options.secondsPerMegapixel >= 0)
        settings.secondsPerMegapixel = options.secondsPerMegapixel;
    return settings;
}

} // namespace tarnvik::command
