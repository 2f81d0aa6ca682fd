// What the C++ object model needs from a standard library that this build does not have: the
// delete that virtual destructors call, and the handler for a pure virtual call.
#include <stddef.h>
#include <stdlib.h>

void operator delete(void* object) noexcept { free(object); }

extern "C" void __cxa_pure_virtual() { abort(); }
