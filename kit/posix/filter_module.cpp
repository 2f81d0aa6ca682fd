// Filter modules on Linux: dlopen, and the C++ interface of filter_interface.h, whose ABI the
// module shares with this program.
#include <dlfcn.h>
#include <limits.h>
#include <link.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <new>

#include "filter_module.h"
#include "native_filter_object.h"

namespace tarnvik::kit {
namespace {

class PosixFilterModule : public FilterModule {
public:
    PosixFilterModule(void* handle, CreateInstanceFunction create) : handle_(handle), create_(create) {}
    ~PosixFilterModule() override { dlclose(handle_); }
    std::unique_ptr<FilterObject> Create() override
    {
        FilterInterface* object = create_();
        if (object == nullptr)
            return nullptr;
        return MakeNativeFilterObject(object);
    }

private:
    void* handle_;
    CreateInstanceFunction create_;
};

} // namespace

const char kModuleFileName[] = "Tarnvik.so";

std::unique_ptr<FilterModule> FilterModule::Load(const std::string& path, std::string& error)
{
    if (path.empty()) {
        error = "the folder of this program could not be found";
        return nullptr;
    }
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        // dlerror starts with the path, which the caller's line already names.
        error = dlerror();
        if (error.compare(0, path.size() + 2, path + ": ") == 0)
            error.erase(0, path.size() + 2);
        return nullptr;
    }
    void* create = dlsym(handle, "CreateInstance");
    if (create == nullptr) {
        dlclose(handle);
        error = "it has no CreateInstance";
        return nullptr;
    }
    std::unique_ptr<FilterModule> module(new (std::nothrow)
                                             PosixFilterModule(handle, reinterpret_cast<CreateInstanceFunction>(create)));
    if (!module) {
        dlclose(handle);
        error = "not enough memory";
    }
    return module;
}

FileKind KindOfFile(const std::string& path)
{
    struct stat status;
    if (stat(path.c_str(), &status) != 0)
        return FileKind::kMissing;
    return S_ISREG(status.st_mode) ? FileKind::kRegular : FileKind::kOther;
}

std::string BinaryFolder(const void* anchor)
{
    // dladdr names the main program as argv[0] gave it (a bare "tarnvik" when found through
    // PATH), which would make the folder the current one: a module planted there would run.
    // The main program's link map has an empty name; its real path is /proc/self/exe.
    Dl_info info;
    link_map* map = nullptr;
    if (dladdr1(anchor, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0 || map == nullptr)
        return "";
    std::string self;
    if (map->l_name == nullptr || map->l_name[0] == '\0') {
        char buffer[PATH_MAX];
        const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer);
        if (length <= 0 || static_cast<size_t>(length) >= sizeof buffer)
            return "";
        self.assign(buffer, static_cast<size_t>(length));
    } else {
        // A library loaded by a relative path is named relative to the folder it was loaded
        // from; resolve it now rather than against whatever folder is current later.
        char* resolved = realpath(map->l_name, nullptr);
        if (resolved == nullptr)
            return "";
        self = resolved;
        free(resolved);
    }
    const size_t slash = self.rfind('/');
    return slash == std::string::npos ? "" : self.substr(0, slash + 1);
}

} // namespace tarnvik::kit
