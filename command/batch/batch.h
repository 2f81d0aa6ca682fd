// Many inputs into one output folder.
#ifndef TARNVIK_COMMAND_BATCH_BATCH_H
#define TARNVIK_COMMAND_BATCH_BATCH_H

#include "filter_module.h"
#include "options.h"
#include "settings.h"

namespace tarnvik::command {

// What RunBatch would do, written to standard output and nothing else written: for each input
// three fields, each ending in a NUL: the input, its output and an empty reason, or for an input
// the plan refuses, the input, an empty output and the reason. For programs that hand the files
// out to other machines (tarnvik.dask). The exit status.
int PrintPlan(const Options& options);

// Every input (files, and folders of images) into options.outDir, many files in flight at once.
// With options.results, each input's record as PrintPlan's goes to standard output once it is
// done: the output when written, else the reason. The exit status.
int RunBatch(kit::FilterModule& module, const Options& options, const Settings& settings);

} // namespace tarnvik::command

#endif
