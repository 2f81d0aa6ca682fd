// Runtime pieces of the WebAssembly module, which is built on wasi-libc without a C++ standard
// library: exports by name, objects from malloc (runtime.cpp gives delete its free).
#ifndef TARNVIK_PLATFORM_RUNTIME_H
#define TARNVIK_PLATFORM_RUNTIME_H

#include <stddef.h>
#include <stdlib.h>

#define TARNVIK_EXPORT __attribute__((export_name("CreateInstance")))

inline void* operator new(size_t, void* place) noexcept { return place; }

namespace tarnvik {

inline void* AllocateObject(size_t size) { return malloc(size); }

} // namespace tarnvik

#endif
