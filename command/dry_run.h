// What --dry-run says of a file beyond its output's name: what will be done to it on the way.
#ifndef TARNVIK_COMMAND_DRY_RUN_H
#define TARNVIK_COMMAND_DRY_RUN_H

#include <string>

#include "settings.h"

namespace tarnvik::command {

// " (converted from Adobe RGB (1998) to sRGB)" for a file --srgb converts, " (JPEG quality 83, the
// input's)" for a lossy output, both when both apply; empty when nothing is to say. `output` is
// the file's output name ("-": settings.format says the format).
std::string DryRunRemarks(const Settings& settings, const std::string& input, const std::string& output);

} // namespace tarnvik::command

#endif
