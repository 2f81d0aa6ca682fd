// Many inputs into one output folder.
#ifndef TARNVIK_COMMAND_BATCH_BATCH_H
#define TARNVIK_COMMAND_BATCH_BATCH_H

#include "filter_module.h"
#include "options.h"
#include "settings.h"

namespace tarnvik::command {

// Every input (files, and folders of images) into options.outDir, many files in flight at once.
// For programs that hand the files out to other machines (tarnvik.dask), records of three
// fields, each ending in a NUL, go to standard output: with options.plan, nothing is written but
// each input's record (the input, its output and an empty reason, or the input, an empty output
// and why it is refused); with options.results, each input's record once it is done (its output
// when written, else the reason). The exit status.
int RunBatch(kit::FilterModule& module, const Options& options, const Settings& settings);

} // namespace tarnvik::command

#endif
