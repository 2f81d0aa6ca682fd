// Where the command finds its filter module: the one --module names, else beside the program or
// in the library folder the install puts it in, relative to the program so that any install
// prefix works.
#ifndef TARNVIK_COMMAND_MODULE_LOCATION_H
#define TARNVIK_COMMAND_MODULE_LOCATION_H

#include <memory>
#include <string>

#include "filter_module.h"

namespace tarnvik::command {

// The module `named` (--module) names, else the one kit::LoadModuleBeside finds beside the
// program or in the installed library folder; `path` gets its file. Null, with the line to print
// in `error`, when it does not load.
std::unique_ptr<kit::FilterModule> LoadCommandModule(const std::string& named, std::string& path, std::string& error);

} // namespace tarnvik::command

#endif
