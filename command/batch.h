// Many inputs into one output folder, and one input into one output.
#ifndef TARNVIK_COMMAND_BATCH_H
#define TARNVIK_COMMAND_BATCH_H

#include <string>

#include "filter_module.h"
#include "options.h"
#include "progress_line.h"

namespace command {

// Recolours one file, reporting notes, progress (after `label`) and failure on `line`.
bool RecolourOne(kit::FilterModule& module, const std::string& input, const std::string& output, ProgressLine& line,
                 const std::string& label);

// What RunBatch would do, written to standard output and nothing else written: for each input
// three fields, each ending in a NUL: the input, its output and an empty reason, or for an input
// the plan refuses, the input, an empty output and the line saying why. For programs that hand
// the files out to other machines (tarnvik.dask). The exit status.
int PrintPlan(const Options& options);

// Every input (files, and folders of images) into options.outDir, many files in flight at once;
// `modulePath` is where `module` came from. With options.results, each input's record as
// PrintPlan's goes to standard output once it is done: the output when written, else the
// line saying why not. The exit status.
int RunBatch(kit::FilterModule& module, const std::string& modulePath, const Options& options);

} // namespace command

#endif
