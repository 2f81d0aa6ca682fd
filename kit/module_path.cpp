// Where a program finds the module it drives, and loading it from there, the same on every
// platform: one rule for the command, the plug-ins and their error lines.
#include <stdlib.h>

#include <algorithm>

#include "filter_module.h"

namespace tarnvik::kit {
namespace {

// The module TARNVIK_MODULE names; null when it names none.
const char* NamedModule()
{
    const char* chosen = getenv("TARNVIK_MODULE");
    return chosen != nullptr && *chosen != '\0' ? chosen : nullptr;
}

} // namespace

std::unique_ptr<FilterModule> LoadModuleAt(const std::string& path, std::string& error)
{
    // A missing file gets the loader's own reason.
    if (!path.empty() && KindOfFile(path) == FileKind::kOther) {
        error = "cannot load the filter module " + path + ": it is not a regular file";
        return nullptr;
    }
    std::unique_ptr<FilterModule> module = FilterModule::Load(path, error);
    if (!module)
        error = "cannot load the filter module " + path + ": " + error;
    return module;
}

std::unique_ptr<FilterModule> LoadModuleBeside(const void* anchor, std::string& error,
                                               const std::vector<std::string>& places, std::string* path)
{
    if (const char* named = NamedModule()) {
        if (path != nullptr)
            *path = named;
        return LoadModuleAt(named, error);
    }
    // An unknown folder is skipped, never taken as the current one.
    const std::string own = BinaryFolder(anchor);
    std::vector<std::string> candidates;
    for (const std::string& place : places)
        if (!own.empty() && std::find(candidates.begin(), candidates.end(), own + place + kModuleFileName) == candidates.end())
            candidates.push_back(own + place + kModuleFileName);
    if (path != nullptr)
        *path = candidates.empty() ? std::string() : candidates.front();
    for (const std::string& candidate : candidates) {
        if (KindOfFile(candidate) == FileKind::kRegular) {
            if (path != nullptr)
                *path = candidate;
            return LoadModuleAt(candidate, error);
        }
    }
    std::string looked;
    for (const std::string& candidate : candidates)
        looked += (looked.empty() ? "" : " or ") + candidate;
    error = looked.empty() ? "cannot load the filter module: the folder of this program could not be found"
                           : "no filter module at " + looked;
    return nullptr;
}

} // namespace tarnvik::kit
