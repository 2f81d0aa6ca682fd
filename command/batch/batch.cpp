// Batches: every input planned before anything is written, then many files in flight at once;
// a failed file does not stop the others. The back end gives reasons; the lines name the files here.
#include "batch/batch.h"

#include <algorithm>

#include "batch/plan.h"
#include "batch/progress.h"
#include "image_pipeline.h"
#include "platform.h"
#include "print.h"
#include "rules/file_rules.h"

namespace tarnvik::command {

int RunBatch(kit::FilterModule& module, const Options& options, const Settings& settings)
{
    std::string error;
    if (!rules::MakeOutputFolder(options.outDir, error)) {
        Print(stderr, "tarnvik: %s\n", error.c_str());
        return kFailure;
    }
    BatchPlan plan = PlanBatch(options);
    ProgressLine line(platform::StderrLineRedraw());
    for (const Refusal& refused : plan.refused)
        line.FileMessage(refused.input, refused.reason);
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
    events.note = [&](size_t file, const std::string& note) { line.FileMessage(plan.files[file].input, note); };
    events.progress = [&](size_t file, int percent) { progress.Percent(file, plan.files[file].label, percent); };
    events.finished = [&](size_t file, bool done, const std::string& reason) {
        if (!done) {
            line.FileMessage(plan.files[file].input, reason);
            ++failed;
        }
        progress.Finished(file);
    };
    if (!files.empty())
        pipeline::RecolourFiles(module, settings, files, events);
    line.Clear();
    if (plan.skipped > 0)
        Print(stderr, "tarnvik: %s file%s in the folders skipped: no loader here reads %s\n",
              std::to_string(plan.skipped).c_str(), plan.skipped == 1 ? "" : "s", plan.skipped == 1 ? "it" : "them");
    const size_t count = plan.files.size() + plan.refused.size();
    if (failed > 0) {
        Print(stderr, "tarnvik: %s of %s files failed\n", std::to_string(failed).c_str(), std::to_string(count).c_str());
        return kFailure;
    }
    return 0;
}

} // namespace tarnvik::command
