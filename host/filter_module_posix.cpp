// Filter modules on Linux: dlopen, and the C++ interface of filter_interface.h, whose ABI the
// module shares with this program.
#include <dlfcn.h>

#include "filter_interface.h"
#include "filter_module.h"

namespace {

class PosixFilterObject : public FilterObject {
public:
    explicit PosixFilterObject(FilterInterface* object) : object_(object) {}
    ~PosixFilterObject() override { delete object_; }
    uint32_t Id() override { return object_->GetId(); }
    void Process(int32_t width, int32_t height, const uint8_t* source, uint8_t* destination) override
    {
        object_->Process(width, height, source, destination, 0);
    }
    const char* IdList() override { return static_cast<FilterBase*>(object_)->GetIdList(); }
    const char* NextIdInList(const char* position) override
    {
        return static_cast<FilterBase*>(object_)->NextIdInList(position);
    }

private:
    FilterInterface* object_;
};

class PosixFilterModule : public FilterModule {
public:
    PosixFilterModule(void* handle, CreateInstanceFunction create) : handle_(handle), create_(create) {}
    ~PosixFilterModule() override { dlclose(handle_); }
    std::unique_ptr<FilterObject> Create() override
    {
        FilterInterface* object = create_();
        if (object == nullptr)
            return nullptr;
        return std::unique_ptr<FilterObject>(new PosixFilterObject(object));
    }

private:
    void* handle_;
    CreateInstanceFunction create_;
};

} // namespace

std::unique_ptr<FilterModule> FilterModule::Load(const std::string& path, std::string& error)
{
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
    return std::unique_ptr<FilterModule>(
        new PosixFilterModule(handle, reinterpret_cast<CreateInstanceFunction>(create)));
}
