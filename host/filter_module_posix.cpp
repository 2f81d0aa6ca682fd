// Filter modules on Linux: dlopen, and the C++ interface of filter_interface.h, whose ABI the
// module shares with this program.
#include <dlfcn.h>

#include "filter_module.h"
#include "native_filter_object.h"

namespace {

// The library stays loaded as long as this object lives. The code and vtable of each filter object
// made here sit inside that library, so a filter must be destroyed before the module that made it.
class PosixFilterModule : public FilterModule {
public:
    PosixFilterModule(void* handle, CreateInstanceFunction create) : handle_(handle), create_(create) {}
    ~PosixFilterModule() override { dlclose(handle_); }
    std::unique_ptr<FilterObject> Create() override
    {
        FilterInterface* object = create_();
        if (object == nullptr)
            return nullptr;
        return std::unique_ptr<FilterObject>(new NativeFilterObject(object));
    }

private:
    void* handle_;
    CreateInstanceFunction create_;
};

} // namespace

std::unique_ptr<FilterModule> FilterModule::Load(const std::string& path, std::string& error)
{
    // RTLD_NOW resolves the library's functions here, so an unresolved symbol fails the load with
    // a message instead of ending the program in the middle of a filter call.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        error = dlerror();
        return nullptr;
    }
    void* create = dlsym(handle, "CreateInstance");
    if (create == nullptr) {
        dlclose(handle);
        error = "it has no CreateInstance";
        return nullptr;
    }
    // From here the new object owns the handle; its destructor does the dlclose.
    return std::unique_ptr<FilterModule>(
        new PosixFilterModule(handle, reinterpret_cast<CreateInstanceFunction>(create)));
}
