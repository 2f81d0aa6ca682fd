// What a batch will do, worked out before any file is written: the images of folder inputs, each
// input's output name, and the inputs refused because their output would clash.
#ifndef TARNVIK_COMMAND_BATCH_PLAN_H
#define TARNVIK_COMMAND_BATCH_PLAN_H

#include <stdint.h>

#include <string>
#include <vector>

#include "options.h"

namespace tarnvik::command {

struct PlannedFile {
    std::string input, output, label;  // label: the name progress and messages use
    uint64_t size;                     // bytes, to start the largest first
};

// An input the batch will not write, and why; each counts as a failed file.
struct Refusal {
    std::string input, reason;
};

struct BatchPlan {
    std::vector<PlannedFile> files;
    std::vector<Refusal> refused;
    std::vector<PlannedFile> kept;     // --no-clobber: inputs whose output exists, left as it is
    std::vector<std::string> folders;  // output subfolders that mirror input subfolders
    size_t skipped = 0;                // files inside folders that no loader here reads
    size_t linkedFolders = 0;          // links to folders inside folders, not followed
    size_t skippedFolders = 0;         // subfolders left out, without options.recursive
};

// The file name without its folder.
std::string BaseName(const std::string& path);

// Every input of `options` into options.outDir. An input may be a folder: its images go in
// (its subfolders too, mirrored, with options.recursive). An output may replace its own input,
// never another input or another input's output: such inputs are refused, the rest planned. A
// folder with only subfolders, without options.recursive, is refused too.
BatchPlan PlanBatch(const Options& options);

} // namespace tarnvik::command

#endif
