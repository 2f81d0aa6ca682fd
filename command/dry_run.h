// What --dry-run says of a file beyond its output's name: what will be done to it on the way.
#ifndef TARNVIK_COMMAND_DRY_RUN_H
#define TARNVIK_COMMAND_DRY_RUN_H

#include <string>

#include "settings.h"

namespace tarnvik::command {

// " (converted from Adobe RGB (1998) to sRGB)" for a file --srgb converts; empty when nothing is
// to say.
std::string DryRunRemarks(const Settings& settings, const std::string& input);

} // namespace tarnvik::command

#endif
