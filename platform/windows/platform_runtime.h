// Runtime pieces of the Windows module, which is built without a C++ standard library.
#ifndef TARNVIK_PLATFORM_RUNTIME_H
#define TARNVIK_PLATFORM_RUNTIME_H

#include <stddef.h>

// Exports are named in exports.def.
#define TARNVIK_EXPORT

// msvcrt.dll's operator new returns null when it cannot allocate. Called under its own name,
// the compiler would assume it never does and drop the null check, so it is declared as a
// plain function bound to the same import (its decorated name depends on the pointer size).
#if defined(_WIN64)
extern "C" void* __cdecl RuntimeOperatorNew(size_t size) __asm__("??2@YAPEAX_K@Z");
#else
extern "C" void* __cdecl RuntimeOperatorNew(size_t size) __asm__("??2@YAPAXI@Z");
#endif

inline void* operator new(size_t, void* place) noexcept { return place; }

namespace tarnvik {

inline void* AllocateObject(size_t size) { return RuntimeOperatorNew(size); }

} // namespace tarnvik

#endif
