// Many inputs into one output folder.
#ifndef TARNVIK_COMMAND_BATCH_BATCH_H
#define TARNVIK_COMMAND_BATCH_BATCH_H

#include "filter_module.h"
#include "options.h"
#include "settings.h"

namespace tarnvik::command {

// Every input (files, and folders of images) into options.outDir, many files in flight at once.
// The exit status.
int RunBatch(kit::FilterModule& module, const Options& options, const Settings& settings);

} // namespace tarnvik::command

#endif
