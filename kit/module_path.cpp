// Where a program finds the module it drives, the same on every platform: one rule for the
// command, the plug-ins and their error lines.
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>

#include "filter_module.h"

namespace kit {

bool ModuleFileExists(const std::string& path)
{
    FILE* file = fopen(path.c_str(), "rb");
    if (file != nullptr)
        fclose(file);
    return file != nullptr;
}

std::vector<std::string> ModuleCandidates(const std::vector<std::string>& folders)
{
    const char* chosen = getenv("TARNVIK_MODULE");
    if (chosen != nullptr && *chosen != '\0')
        return {chosen};
    std::vector<std::string> candidates;
    for (const std::string& folder : folders) {
        // An unknown folder is skipped, never taken as the current one.
        if (!folder.empty())
            candidates.push_back(folder + kModuleFileName);
    }
    return candidates;
}

std::string ModulePath(const std::vector<std::string>& folders)
{
    const std::vector<std::string> candidates = ModuleCandidates(folders);
    for (const std::string& candidate : candidates) {
        if (ModuleFileExists(candidate))
            return candidate;
    }
    // The loader's error then names the first place looked.
    return candidates.empty() ? std::string() : candidates.front();
}

std::string ModulePath(const std::string& folder) { return ModulePath(std::vector<std::string>{folder}); }

std::vector<std::string> FoldersBeside(const void* anchor, const std::vector<std::string>& places)
{
    const std::string own = BinaryFolder(anchor);
    std::vector<std::string> folders;
    if (!own.empty())
        for (const std::string& place : places)
            if (std::find(folders.begin(), folders.end(), own + place) == folders.end())
                folders.push_back(own + place);
    return folders;
}

} // namespace kit
