// A module's filter object seen through filter_interface.h, for hosts that share the module's
// C++ ABI (Linux): the module loader and the fuzz target, which links the module in.
#ifndef TARNVIK_HOST_NATIVE_FILTER_OBJECT_H
#define TARNVIK_HOST_NATIVE_FILTER_OBJECT_H

#include "filter_interface.h"
#include "filter_module.h"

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

#endif
