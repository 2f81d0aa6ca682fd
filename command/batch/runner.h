// How a batch's files are run, many in flight at once: in worker processes on Linux
// (vips/worker_processes.cpp, vips/batch_worker.cpp), on threads of one process on Windows
// (wic/worker_threads.cpp). Both keep the same policy: rules/files_in_flight.h for how many files
// and threads, batch/shared_budget.h for the memory they hold together, rules/time_limit.h for
// how long each may take.
#ifndef TARNVIK_COMMAND_BATCH_RUNNER_H
#define TARNVIK_COMMAND_BATCH_RUNNER_H

#include <stddef.h>

#include <functional>
#include <string>
#include <vector>

#include "image_pipeline.h"

namespace tarnvik::pipeline {

// One file of a batch, and what is heard of it while it is in flight. The callbacks are called
// one at a time, never together, with the file's index in the batch; texts come without the
// file's name.
struct BatchFile {
    std::string input, output;
};
struct BatchEvents {
    std::function<void(size_t file, const std::string& note)> note;
    std::function<void(size_t file, int percent)> progress;
    std::function<void(size_t file, bool done, const std::string& reason)> finished;
};

// Recolours every file as RecolourFile does, settings.jobs files at once (rules/files_in_flight.h),
// each file's failure its own; a file past its time limit (rules/time_limit.h) fails with
// TimeLimitText. Returns when every file has finished: true when nothing it started runs on,
// false when a thread whose file was given up still does (Windows: a thread cannot be stopped
// alone), so that the run must end through EndLeavingThreads.
bool RecolourFiles(kit::FilterModule& module, const Settings& settings, const std::vector<BatchFile>& files,
                   const BatchEvents& events);
// Ends the process with `status` at once, its output flushed and its live temporaries removed,
// waiting on nothing the threads left behind may hold.
[[noreturn]] void EndLeavingThreads(int status);

// A batch's worker process, where RecolourFiles runs files in processes of their own (never
// started by users): true when `arguments` are a worker's command line, with the settings it
// carries in `settings`.
bool IsWorker(const std::vector<std::string>& arguments, Settings& settings);
// The worker's side: serves files over descriptor 3 until it closes; the exit status.
int ServeBatch(kit::FilterModule& module, const Settings& settings);

} // namespace tarnvik::pipeline

#endif
