// Where a program finds the module it drives, the same on every platform.
#include <stdlib.h>

#include "filter_module.h"

namespace kit {

std::string ModulePath(const std::string& folder)
{
    const char* chosen = getenv("TARNVIK_MODULE");
    if (chosen != nullptr && *chosen != '\0')
        return chosen;
    return folder + kModuleFileName;
}

} // namespace kit
