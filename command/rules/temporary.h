// The one rule for where an output is written before it is complete: a temporary beside the
// file it replaces, named for that file and the process writing it. The file save, the folder
// save and the clean-up after a crashed worker all go by it.
#ifndef TARNVIK_COMMAND_RULES_TEMPORARY_H
#define TARNVIK_COMMAND_RULES_TEMPORARY_H

#include <stddef.h>

#include <functional>
#include <string>

#include "platform.h"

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

// Makes a new temporary for `temporary` (its name ending in `extension`) with `create`, which
// must make it exclusively: a name another process holds (one with the same process id on
// another machine sharing the folder, say) is passed over for the next. Its name in `name`; false
// when it cannot be made (platform::LastErrorText says why).
bool CreateNewTemporary(const Temporary& temporary, const std::string& extension,
                        const std::function<platform::Created(const std::string& name)>& create, std::string& name);

// The longest name (one path component) both systems take: 255 bytes on Linux, 255 UTF-16 units
// on Windows (never more than the UTF-8 bytes).
const size_t kMaxNameBytes = 255;
// Room a temporary's name keeps after its prefix, for the number and the extension.
const size_t kTemporaryTailBytes = 24;
// `name` cut (at a character boundary of its UTF-8) so that it and `added` more bytes fit in one
// name; `name` itself when they do. The platforms' prefixes go by it.
std::string FitName(const std::string& name, size_t added);

} // namespace tarnvik::rules

#endif
