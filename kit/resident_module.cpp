// The plug-ins' module that is loaded once and kept.
#include "resident_module.h"

#include <mutex>

namespace kit {

const ResidentModule& LoadResidentModule(const void* anchor, const std::vector<std::string>& places)
{
    static ResidentModule loaded;
    static std::once_flag once;
    std::call_once(once, [&] {
        const std::string path = ModulePath(FoldersBeside(anchor, places));
        loaded.module = FilterModule::Load(path, loaded.error);
        if (!loaded.module)
            loaded.error = "cannot load the filter module " + path + ": " + loaded.error;
    });
    return loaded;
}

} // namespace kit
