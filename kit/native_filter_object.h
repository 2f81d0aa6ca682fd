// A module's filter object seen through filter_interface.h, for hosts that share the module's
// C++ ABI (Linux): the module loader and the programs that link the module in (fuzz target,
// benchmarks).
#ifndef TARNVIK_KIT_NATIVE_FILTER_OBJECT_H
#define TARNVIK_KIT_NATIVE_FILTER_OBJECT_H

#include <new>

#include <tarnvik/filter_interface.h>
#include "filter_module.h"

namespace tarnvik::kit {

class NativeFilterObject : public FilterObject {
public:
    explicit NativeFilterObject(FilterInterface* object) : object_(object) {}
    ~NativeFilterObject() override { delete object_; }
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
    NativeFilterObject(const NativeFilterObject&) = delete;
    NativeFilterObject& operator=(const NativeFilterObject&) = delete;
    FilterInterface* object_;
};

// Takes ownership of `object`; null (with `object` deleted) when memory is short.
inline std::unique_ptr<FilterObject> MakeNativeFilterObject(FilterInterface* object)
{
    std::unique_ptr<FilterObject> wrapped(new (std::nothrow) NativeFilterObject(object));
    if (!wrapped)
        delete object;
    return wrapped;
}

// The module's objects linked into this program (tests, fuzz targets, benchmarks):
// CreateInstance without loading a file.
class LinkedFilterModule : public FilterModule {
public:
    std::unique_ptr<FilterObject> Create() override
    {
        FilterInterface* object = CreateInstance();
        return object ? MakeNativeFilterObject(object) : nullptr;
    }
};

} // namespace tarnvik::kit

#endif
