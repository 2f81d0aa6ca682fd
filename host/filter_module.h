// A filter module loaded at run time, and the filter objects it makes. Each platform implements
// this over its own loader and calling convention (filter_module_posix.cpp, _windows.cpp).
#ifndef TARNVIK_HOST_FILTER_MODULE_H
#define TARNVIK_HOST_FILTER_MODULE_H

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <string>

class FilterObject {
public:
    virtual ~FilterObject() {}  // deletes the module's object through its destructor slot
    virtual uint32_t Id() = 0;
    virtual void Process(int32_t width, int32_t height, const uint8_t* source, uint8_t* destination) = 0;
    virtual const char* IdList() = 0;  // null when the module could not make it
    virtual const char* NextIdInList(const char* position) = 0;
};

// The row stride Process takes for `width` pixels: 3 bytes each, padded to 4 bytes.
inline size_t FilterStride(int width) { return (size_t(width) * 3 + 3) / 4 * 4; }

class FilterModule {
public:
    // Loads the module and resolves CreateInstance; on failure says why in `error`.
    static std::unique_ptr<FilterModule> Load(const std::string& path, std::string& error);
    virtual ~FilterModule() {}
    // A new filter object, or null when CreateInstance gives none.
    virtual std::unique_ptr<FilterObject> Create() = 0;
};

#endif
