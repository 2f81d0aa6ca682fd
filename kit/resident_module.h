// The module of a plug-in whose host keeps plug-ins loaded for the life of the process (GEGL,
// libvips): loaded once, on first use, and kept.
#ifndef TARNVIK_KIT_RESIDENT_MODULE_H
#define TARNVIK_KIT_RESIDENT_MODULE_H

#include <memory>
#include <string>
#include <vector>

#include "filter_module.h"

namespace tarnvik::kit {

struct ResidentModule {
    std::unique_ptr<FilterModule> module;  // null when it did not load
    std::string error;                     // then LoadModuleBeside's reason
};

// The first call loads the module as LoadModuleBeside(anchor, ..., places) does; every call
// returns what that gave. Each plug-in links the kit in, so each has a module of its own.
const ResidentModule& LoadResidentModule(const void* anchor, const std::vector<std::string>& places);

} // namespace tarnvik::kit

#endif
