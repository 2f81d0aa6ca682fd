// tarnvik: recolours image files to hue 210° through a Tarnvik filter module loaded at run time.
// The modes (one file, a batch, the demo, --info), and the one Settings value every mode and the
// back end are given.
#include <stdio.h>

#include <string>
#include <vector>

#include "batch/batch.h"
#include "batch/plan.h"
#include "batch/runner.h"
#include "demo_chart.h"
#include "filter_module.h"
#include "dry_run.h"
#include "image_pipeline.h"
#include "module_location.h"
#include "options.h"
#include "platform.h"
#include "print.h"
#include "progress_line.h"
#include "rules/file_rules.h"
#include "rules/live_temporaries.h"
#include "strip_recolourer.h"

#ifndef TARNVIK_VERSION
// A build that defines no version still compiles, and --version then prints "tarnvik unknown".
#define TARNVIK_VERSION "unknown"
#endif

namespace tarnvik::command {
namespace {

// The chart recoloured in memory, through the same strip recolourer as strips of images.
bool RecolourChart(kit::FilterModule& module, const Image& chart, Image& recoloured, std::string& error)
{
    // The filter works in place, so it is given a copy: RunDemo still needs the untouched chart
    // for the "before" picture.
    recoloured = chart;
    kit::StripRecolourer filter;
    const kit::PixelLayout layout = chart.channels >= 3 ? kit::PixelLayout::kRgb : kit::PixelLayout::kGrey;
    return filter.Start(module, 1, error) && filter.Recolour(recoloured.pixels.data(), size_t(chart.width) * chart.channels,
                                                             layout, chart.width, chart.height, error);
}

// Both pictures are complete in memory before either is written, so a filter that fails leaves no
// chart file from this run, though the folder may have been made. A failed second write leaves the
// first picture in place.
int RunDemo(kit::FilterModule& module, const Options& options)
{
    const std::string dir = options.demoDir.empty() ? "out/demo" : options.demoDir;
    std::string error;
    if (!rules::MakeOutputFolder(dir, error)) {
        Print(stderr, "tarnvik: %s\n", error.c_str());
        return kFailure;
    }
    const Image chart = DrawDemoChart();
    const std::string before = dir + "/chart.png", after = dir + "/chart-blue.png";
    Image recoloured;
    if (!RecolourChart(module, chart, recoloured, error)) {
        Print(stderr, "tarnvik: %s\n", error.c_str());
        return kFailure;
    }
    const std::pair<const std::string*, const Image*> files[] = {{&before, &chart}, {&after, &recoloured}};
    for (const auto& [path, image] : files) {
        if (!pipeline::WritePng(*image, *path, error)) {
            Print(stderr, "tarnvik: %s\n", FileLine(*path, error).c_str());
            return kFailure;
        }
    }
    Print(stdout, "%s\n%s\n", before.c_str(), after.c_str());
    return 0;
}

int RunInfo(kit::FilterModule& module, const std::string& modulePath)
{
    std::unique_ptr<kit::FilterObject> filter = module.Create();
    if (!filter) {
        Print(stderr, "tarnvik: %s: CreateInstance gave no filter object\n", modulePath.c_str());
        return kFailure;
    }
    const uint32_t id = filter->Id();
    // The id's lowest byte is its first character: 0x44434241 prints as "ABCD". The fifth element
    // ends the string for %s.
    char idText[5] = {char(id), char(id >> 8), char(id >> 16), char(id >> 24), 0};
    Print(stdout, "module: %s\nfilter id: %s (0x%08X)\nid list:", modulePath.c_str(), idText, id);
    const char* entry = filter->IdList();
    // The line begun above is finished here, and the exit status tells a script that the list
    // could not be shown although the id was.
    if (entry == nullptr) {
        Print(stdout, " (not available)\n");
        return kFailure;
    }
    Print(stdout, " %.4s", entry);
    // The first entry is printed from the list's start, each later one from the character after
    // the pointer that NextIdInList returned. The next search starts from that same character, so
    // that it moves past the match just found instead of meeting it again. "%.4s" stops after four
    // characters, as the entries lie within one longer string.
    for (const char* next = filter->NextIdInList(entry); next != nullptr; next = filter->NextIdInList(next + 1))
        Print(stdout, " %.4s", next + 1);
    Print(stdout, "\n");
    return 0;
}

// The versions of the command and its image library, and the module it would load.
int RunVersion(const Options& options)
{
    Print(stdout, "tarnvik %s\n%s\n", TARNVIK_VERSION, pipeline::LibraryVersion().c_str());
    std::string path, error;
    // The module is loaded just to learn its path and is let go at the end of this statement. One
    // that does not load is part of the report, not a failure: the status stays 0.
    const bool found = LoadCommandModule(options.module, path, error) != nullptr;
    Print(stdout, "module: %s\n", found ? path.c_str() : ("none: " + error).c_str());
    return 0;
}

// The single-file mode: one INPUT into one OUTPUT, with notes, progress and the failure on one
// status line.
int RunOne(kit::FilterModule& module, const Options& options, const Settings& settings)
{
    const std::string& input = options.inputs[0];
    // Worked out before the --dry-run branch so that the preview and the real run skip the same
    // files. Standard output is left out, since "-" is a stream here even if a file of that name
    // exists.
    const bool kept = options.noClobber && options.output != kStandardStream && platform::Exists(options.output);
    if (options.dryRun) {
        Print(stdout, "%s -> %s%s\n", input.c_str(), options.output.c_str(),
              kept ? " (exists: skipped)" : DryRunRemarks(settings, input, options.output).c_str());
        return 0;
    }
    if (kept) {
        if (!options.quiet)
            Print(stderr, "tarnvik: %s exists: skipped (--no-clobber)\n", options.output.c_str());
        return 0;
    }
    rules::FailOnLostInput("tarnvik: " + (input == kStandardStream ? std::string("standard input") : input) +
                           ": the file was cut short while it was being read\n");
    ProgressLine line(options.quiet ? platform::LineRedraw::kNone : platform::StderrLineRedraw());
    const std::string label = BaseName(input);
    RedrawPace pace;
    std::string reason;
    const bool done = pipeline::RecolourFile(
        module, settings, input, options.output, settings.threads,
        [&](const std::string& note) {
            // --quiet drops the notes here, while the failure below is reported without asking for
            // it.
            if (!options.quiet)
                line.FileMessage(input, note);
        },
        [&](int percent, uint64_t rows, uint64_t height) {
            // The progress text is built when a redraw is due, not on every call from the
            // pipeline.
            if (pace.Due())
                line.Show(FileProgressText(label, percent, rows, height));
        },
        reason);
    if (!done)
        line.FileMessage(input, reason);
    line.Clear();
    return done ? 0 : kFailure;
}

// What the options ask of the image library, checked once it has started.
int CheckFormats(const Options& options)
{
    // Folders are looked for before formats, so that "out/" gets the advice about --out-dir and
    // not a complaint about its missing extension. In a batch, the demo and --info the output is
    // empty, and each output check passes it over; the emptiness test also has to come before
    // back().
    const std::string& output = options.output;
    if (!output.empty() && output != kStandardStream &&
        (platform::IsFolder(output) || platform::IsFolderSeparator(output.back())))
        return UsageError("'" + output + "' is a folder: to write into it, give --out-dir " + output);
    if (!options.output.empty() && options.output != kStandardStream && !pipeline::CanWrite(options.output))
        return UsageError("cannot write '" + options.output + "': " + pipeline::kWritesText);
    if (!options.format.empty() && !pipeline::CanWrite("x." + options.format))
        return UsageError("--format " + options.format + ": " + pipeline::kWritesText);
    std::string error;
    if (!options.output.empty() && options.output != kStandardStream && !pipeline::SaverTakesOptions(options.output, error))
        return UsageError(error);
    // The made-up name "x." must not reach the user, so the error's text up to the closing quote
    // is cut and the rest, from its colon on, follows the format as typed: "'x.jpg[Qx=90]':
    // reason" becomes "--format jpg[Qx=90]: reason". If the mark is not found, npos + 1 wraps to 0
    // and the whole error is kept.
    if (!options.format.empty() && !pipeline::SaverTakesOptions("x." + options.format, error))
        return UsageError("--format " + options.format + error.substr(error.find("': ") + 1));
    for (const std::string& input : options.inputs)
        if (input != kStandardStream && !pipeline::LoaderTakesOptions(input, error))
            return UsageError(error);
    return 0;
}

// `module` was loaded before the settings were made (null, with `moduleError`, when it could not be).
int Run(const Options& options, const Settings& settings, kit::FilterModule* module, const std::string& moduleError)
{
    // This has to come before the test of `module`, as Main loads none for --list-formats.
    if (options.listFormats) {
        Print(stdout, "%s", pipeline::FormatList().c_str());
        return 0;
    }
    // Zero means that the formats are fine and the run goes on. A mistake in the command line is
    // thus reported ahead of a module that did not load.
    if (const int status = CheckFormats(options))
        return status;
    if (!module) {
        Print(stderr, "tarnvik: %s\n", moduleError.c_str());
        return kFailure;
    }
    // ParseOptions has let through a single mode, so what reaches RunOne has exactly one input and
    // an output. --info and --demo are tested before the output folder, which may be given along
    // with them and is then ignored.
    if (options.info)
        return RunInfo(*module, settings.modulePath);
    if (options.demo)
        return RunDemo(*module, options);
    if (!options.outDir.empty())
        return RunBatch(*module, options, settings);
    return RunOne(*module, options, settings);
}

// A batch's worker process, started by the batch with the settings it needs on its command line.
int RunWorker(const char* programName, const Settings& settings)
{
    std::string error;
    std::unique_ptr<kit::FilterModule> module;
    // Either step leaves its reason in `error` and `module` null, so the one test of `module`
    // below covers both failures.
    if (pipeline::Start(programName, settings, error))
        module = kit::LoadModuleAt(settings.modulePath, error);
    const int status = module ? pipeline::ServeBatch(*module, settings) : kFailure;
    if (!module)
        Print(stderr, "tarnvik: %s\n", error.c_str());
    // The module is released explicitly, as its own destructor would run after Stop, at the
    // return.
    module.reset();
    pipeline::Stop();
    return status;
}

int Main(int argc, char** argv)
{
    std::string error;
    std::vector<std::string> arguments;
    if (!platform::Arguments(argc, argv, arguments, error)) {
        Print(stderr, "tarnvik: %s\n", error.c_str());
        return kFailure;
    }
    // Installed before the worker branch, so that worker processes have the handlers as well.
    rules::InstallInterruptHandlers();
    Settings workerSettings;
    // Workers branch off before ParseOptions, which would judge their command line by the rules
    // for users.
    if (pipeline::IsWorker(arguments, workerSettings))
        return RunWorker(argv[0], workerSettings);
    // getopt wants a writable char* array and may reorder it. The pointers lead into the strings
    // of `arguments`, which must therefore neither change nor go away while the options are
    // parsed.
    std::vector<char*> pointers;
    for (std::string& argument : arguments)
        pointers.push_back(&argument[0]);
    // The array ends in a null pointer as argv does; the count passed on leaves it out.
    pointers.push_back(nullptr);
    Options options;
    if (!ParseOptions(int(arguments.size()), pointers.data(), options, error))
        return UsageError(error);
    if (options.help) {
        Print(stdout, kUsageText, pipeline::kFormatsText, pipeline::kTrustText, pipeline::kThreadsText);
        return 0;
    }
    // The module first: the settings name the one loaded, for a batch's workers, and are not
    // changed once made.
    std::string modulePath, moduleError;
    std::unique_ptr<kit::FilterModule> module;
    // --version loads the module itself in RunVersion, and --list-formats needs none. A failure is
    // not reported yet: Run prints `moduleError` once the usage checks have passed.
    if (!options.version && !options.listFormats)
        module = LoadCommandModule(options.module, modulePath, moduleError);
    const Settings settings = SettingsFrom(options, modulePath);
    if (!pipeline::Start(argv[0], settings, error)) {
        Print(stderr, "tarnvik: %s\n", error.c_str());
        return kFailure;
    }
    const int status = options.version ? RunVersion(options) : Run(options, settings, module.get(), moduleError);
    module.reset();
    pipeline::Stop();
    return status;
}

} // namespace
} // namespace tarnvik::command

int main(int argc, char** argv) { return tarnvik::command::Main(argc, argv); }
