// The command's module folders: its own, and <bindir>/../lib/tarnvik/ from the install rules.
#include "module_location.h"

#include "platform.h"

#ifndef TARNVIK_INSTALLED_MODULE_DIR
// Taken relative to the program's folder, so it ends in a slash for a file name to follow.
#define TARNVIK_INSTALLED_MODULE_DIR "../lib/tarnvik/"
#endif

namespace tarnvik::command {

std::unique_ptr<kit::FilterModule> LoadCommandModule(const std::string& named, std::string& path, std::string& error)
{
    if (!named.empty()) {
        path = named;
        return kit::LoadModuleAt(named, error);
    }
    std::unique_ptr<kit::FilterModule> module = kit::LoadModuleBeside(
        reinterpret_cast<const void*>(&LoadCommandModule), error, {"", TARNVIK_INSTALLED_MODULE_DIR}, &path);
    if (!module)
        error += " (--module PATH or TARNVIK_MODULE names another)";
    else  // "/usr/bin/../lib/tarnvik/Tarnvik.so" as the file it is
        path = platform::ResolvedPath(path);
    return module;
}

} // namespace tarnvik::command
