// Many inputs into one output folder, and one input into one output.
#ifndef TARNVIK_COMMAND_BATCH_H
#define TARNVIK_COMMAND_BATCH_H

#include <string>

#include "filter_module.h"
#include "options.h"
#include "progress_line.h"

namespace command {

// The file name without its folder.
std::string BaseName(const std::string& path);

// Recolours one file, reporting notes, progress (after `label`) and failure on `line`.
bool RecolourOne(kit::FilterModule& module, const std::string& input, const std::string& output, ProgressLine& line,
                 const std::string& label);

// Every input into options.outDir; the exit status.
int RunBatch(kit::FilterModule& module, const Options& options);

} // namespace command

#endif
