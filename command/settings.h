// What a run of the command does to every file, made once in main from the options and handed
// down to the single-file mode, the batch, the back end and a batch's worker processes.
#ifndef TARNVIK_COMMAND_SETTINGS_H
#define TARNVIK_COMMAND_SETTINGS_H

#include <stdint.h>

#include <string>

#include "rules/memory_budget.h"
#include "rules/time_limit.h"

namespace tarnvik {

struct Settings {
    std::string modulePath;                  // the module loaded, for workers that load it again
    std::string format;                      // --format ("png", "jpg[Q=90]"); empty keeps the input's
    unsigned threads = 0;                    // --threads; 0: from the cores and the files in flight
    unsigned jobs = 0;                       // --jobs; 0: one file per core
    uint64_t maxMemory = rules::kDefaultBudget;  // --max-memory, what the codecs may hold at once
    bool trustInput = false;                 // --trust-input
    bool srgb = false;                       // --srgb: from the embedded profile to sRGB first
    double secondsPerMegapixel = rules::kDefaultSecondsPerMegapixel;  // --time-limit (rules/time_limit.h); 0: none
};

} // namespace tarnvik

#endif
