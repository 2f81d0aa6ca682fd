// Batches: every input planned before anything is written, then many files in flight at once;
// a failed file does not stop the others. The back end gives reasons; the lines name the files here.
#include "batch/batch.h"

#include <stdio.h>

#include <algorithm>

#include "batch/plan.h"
#include "batch/runner.h"
#include "batch/progress.h"
#include "dry_run.h"
#include "image_pipeline.h"
#include "platform.h"
#include "print.h"
#include "rules/counted.h"
#include "rules/file_rules.h"

namespace tarnvik::command {

namespace {

std::string Files(size_t count) { return rules::Counted(count, "file", "files"); }

// What a batch leaves out without a failure: the files in its folders no loader reads, and the
// subfolders that only --recursive walks. `verb` is "skipped" or "would be skipped".
void SayLeftOut(const Options& options, const BatchPlan& plan, const char* verb)
{
    if (options.quiet)
        return;
    if (plan.skipped > 0)
        Print(stderr, "tarnvik: %s in the folders %s: no loader here reads %s\n", Files(plan.skipped).c_str(), verb,
              plan.skipped == 1 ? "it" : "them");
    if (plan.skippedFolders > 0)
        Print(stderr, "tarnvik: %s %s: --recursive takes %s\n",
              rules::Counted(plan.skippedFolders, "subfolder", "subfolders").c_str(), verb,
              plan.skippedFolders == 1 ? "it" : "them");
}

// --dry-run: the plan on standard output, the refusals as the batch gives them; nothing made.
int ShowPlan(const Options& options, const Settings& settings, const BatchPlan& plan)
{
    ProgressLine line(platform::LineRedraw::kNone);
    for (const Refusal& refused : plan.refused)
        line.FileMessage(refused.input, refused.reason);
    for (const PlannedFile& file : plan.files)
        Print(stdout, "%s -> %s%s\n", file.input.c_str(), file.output.c_str(),
              DryRunRemarks(settings, file.input, file.output).c_str());
    for (const PlannedFile& file : plan.kept)
        Print(stdout, "%s -> %s (exists: skipped)\n", file.input.c_str(), file.output.c_str());
    SayLeftOut(options, plan, "would be skipped");
    return plan.refused.empty() ? 0 : kFailure;
}

// One record of --plan's and --results' output: three fields of text that may hold any byte
// but NUL, each followed by a NUL.
void PrintRecord(const std::string& input, const std::string& output, const std::string& reason)
{
    for (const std::string* field : {&input, &output, &reason})
        fwrite(field->c_str(), 1, field->size() + 1, stdout);
    fflush(stdout);
}

// --plan: --dry-run's plan as records, for programs; nothing made.
int PrintPlan(const Options& options, const BatchPlan& plan)
{
    for (const PlannedFile& file : plan.files)
        PrintRecord(file.input, file.output, "");
    for (const Refusal& refused : plan.refused)
        PrintRecord(refused.input, "", refused.reason);
    SayLeftOut(options, plan, "would be skipped");
    return fflush(stdout) == 0 && !ferror(stdout) ? 0 : kFailure;
}

} // namespace

int RunBatch(kit::FilterModule& module, const Options& options, const Settings& settings)
{
    std::string error;
    if (options.dryRun)
        return ShowPlan(options, settings, PlanBatch(options));
    if (options.plan)
        return PrintPlan(options, PlanBatch(options));
    if (!rules::MakeOutputFolder(options.outDir, error)) {
        Print(stderr, "tarnvik: %s\n", error.c_str());
        return kFailure;
    }
    BatchPlan plan = PlanBatch(options);
    ProgressLine line(options.quiet ? platform::LineRedraw::kNone : platform::StderrLineRedraw());
    for (const Refusal& refused : plan.refused) {
        line.FileMessage(refused.input, refused.reason);
        if (options.results)
            PrintRecord(refused.input, "", refused.reason);
    }
    size_t failed = plan.refused.size();
    for (const std::string& folder : plan.folders)
        platform::MakeFolder(folder);  // where it cannot be made, each file in it fails with the reason
    // The largest first, so that the batch does not end waiting on one large file.
    std::stable_sort(plan.files.begin(), plan.files.end(),
                     [](const PlannedFile& a, const PlannedFile& b) { return a.size > b.size; });
    std::vector<pipeline::BatchFile> files;
    for (const PlannedFile& file : plan.files)
        files.push_back({file.input, file.output});
    BatchProgress progress(line, files.size());
    pipeline::BatchEvents events;
    events.note = [&](size_t file, const std::string& note) {
        if (!options.quiet)
            line.FileMessage(plan.files[file].input, note);
    };
    events.progress = [&](size_t file, int percent) { progress.Percent(file, plan.files[file].label, percent); };
    events.finished = [&](size_t file, bool done, const std::string& reason) {
        if (!done) {
            line.FileMessage(plan.files[file].input, reason);
            ++failed;
        }
        if (options.results)
            PrintRecord(plan.files[file].input, done ? plan.files[file].output : "", done ? "" : reason);
        progress.Finished(file);
    };
    const bool allEnded = files.empty() || pipeline::RecolourFiles(module, settings, files, events);
    line.Clear();
    SayLeftOut(options, plan, "skipped");
    if (!plan.kept.empty() && !options.quiet)
        Print(stderr, "tarnvik: %s skipped: %s (--no-clobber)\n", Files(plan.kept.size()).c_str(),
              plan.kept.size() == 1 ? "its output exists" : "their outputs exist");
    if (plan.linkedFolders > 0 && !options.quiet)
        Print(stderr, "tarnvik: %s to folders not followed\n", rules::Counted(plan.linkedFolders, "link", "links").c_str());
    const size_t count = plan.files.size() + plan.refused.size();
    if (failed > 0)
        Print(stderr, "tarnvik: %s of %s failed\n", std::to_string(failed).c_str(), Files(count).c_str());
    const int status = failed > 0 ? kFailure : 0;
    if (!allEnded)  // what the run would tear down on its way out, a thread left behind may still use
        pipeline::EndLeavingThreads(status);
    return status;
}

} // namespace tarnvik::command
