// Filter modules on Linux: dlopen, and the C++ interface of filter_interface.h, whose ABI the
// module shares with this program.
#include <dlfcn.h>

#include <new>

#include "filter_module.h"
#include "native_filter_object.h"

namespace kit {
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

std::string BinaryFolder(const void* anchor)
{
    Dl_info info;
    if (dladdr(anchor, &info) == 0 || info.dli_fname == nullptr)
        return "./";
    const std::string self = info.dli_fname;
    const size_t slash = self.rfind('/');
    return slash == std::string::npos ? "./" : self.substr(0, slash + 1);
}

} // namespace kit
