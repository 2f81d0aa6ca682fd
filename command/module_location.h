// Where the command finds its filter module: beside the program, or in the library folder the
// install puts it in, relative to the program so that any install prefix works.
#ifndef TARNVIK_COMMAND_MODULE_LOCATION_H
#define TARNVIK_COMMAND_MODULE_LOCATION_H

#include <string>

namespace command {

// The module TARNVIK_MODULE names, else the first found of beside the program and the installed
// library folder.
std::string DefaultModulePath();

// The line for a module that did not load: the loader's reason, or every place looked in when
// the default module was in none of them (`named`: --module chose the path).
std::string ModuleLoadError(const std::string& path, const std::string& loaderError, bool named);

} // namespace command

#endif
