// Runtime pieces of the Linux module: symbol export and non-throwing object allocation.
#ifndef TARNVIK_PLATFORM_RUNTIME_H
#define TARNVIK_PLATFORM_RUNTIME_H

#include <stddef.h>

#include <new>

#define TARNVIK_EXPORT __attribute__((visibility("default")))

namespace tarnvik {

// The runtime's operator new, returning null instead of throwing; delete releases it.
inline void* AllocateObject(size_t size) { return ::operator new(size, std::nothrow); }

} // namespace tarnvik

#endif
