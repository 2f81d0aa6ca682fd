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

// Every input (files, and folders of images) into options.outDir, many files in flight at once;
// `modulePath` is where `module` came from. The exit status.
int RunBatch(kit::FilterModule& module, const std::string& modulePath, const Options& options);

} // namespace command

#endif
