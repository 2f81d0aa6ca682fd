// The plug-ins' module that is loaded once and kept.
#include "resident_module.h"

#include <mutex>

namespace tarnvik::kit {

const ResidentModule& LoadResidentModule(const void* anchor, const std::vector<std::string>& places)
{
    static ResidentModule loaded;
    static std::once_flag once;
    std::call_once(once, [&] { loaded.module = LoadModuleBeside(anchor, loaded.error, places); });
    return loaded;
}

} // namespace tarnvik::kit
