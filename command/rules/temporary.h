// The one rule for where an output is written before it is complete: a temporary beside the
// file it replaces, named for that file and the process writing it. The file save, the folder
// save and the clean-up after a crashed worker all go by it.
#ifndef TARNVIK_COMMAND_RULES_TEMPORARY_H
#define TARNVIK_COMMAND_RULES_TEMPORARY_H

#include <string>

namespace tarnvik::rules {

struct Temporary {
    std::string target;  // the file replaced: the end of a chain of links, so that a link stays one
    std::string folder;  // the target's folder, which holds the temporary
    std::string prefix;  // how the names of the process's temporaries for the target begin
};

// Where process `process` (by default this one) writes `output` through.
Temporary TemporaryFor(const std::string& output, unsigned long process);
Temporary TemporaryFor(const std::string& output);

// A name for a new temporary of this process: the prefix and a number unique within the run.
std::string NewTemporaryName(const Temporary& temporary);

} // namespace tarnvik::rules

#endif
