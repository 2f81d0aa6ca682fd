// The command's module folders: its own, and <bindir>/../lib/tarnvik/ from the install rules.
#include "module_location.h"

#include <vector>

#include "filter_module.h"

#ifndef TARNVIK_INSTALLED_MODULE_DIR
#define TARNVIK_INSTALLED_MODULE_DIR "../lib/tarnvik/"
#endif

namespace command {
namespace {

std::vector<std::string> Folders()
{
    const std::string self = kit::BinaryFolder(reinterpret_cast<const void*>(&DefaultModulePath));
    if (self.empty())
        return {};
    return {self, self + TARNVIK_INSTALLED_MODULE_DIR};
}

} // namespace

std::string DefaultModulePath() { return kit::ModulePath(Folders()); }

std::string ModuleLoadError(const std::string& path, const std::string& loaderError, bool named)
{
    if (named || kit::ModuleFileExists(path))
        return path + ": " + loaderError;
    std::string places;
    for (const std::string& candidate : kit::ModuleCandidates(Folders()))
        places += (places.empty() ? "" : " or ") + candidate;
    return "no filter module at " + places + " (--module PATH or TARNVIK_MODULE names another)";
}

} // namespace command
