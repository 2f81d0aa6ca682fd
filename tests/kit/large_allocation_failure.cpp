// The replaced global allocation functions behind LargeAllocationsFail.
#include "large_allocation_failure.h"

#include <stdlib.h>

#include <atomic>
#include <new>

namespace {

// Replaces the global allocation functions with malloc and free plus a size limit that a scope
// object switches on and off. The limit and the count are atomic because any thread may allocate.
std::atomic<size_t> limit(0);  // 0: nothing fails
std::atomic<size_t> refusals(0);

void* Allocate(size_t size)
{
    const size_t bytes = limit.load();
    if (bytes != 0 && size > bytes) {
        ++refusals;
        return nullptr;
    }
    // malloc(0) may return null, which operator new would report as a failure.
    return malloc(size == 0 ? 1 : size);
}

} // namespace

namespace allocation {

LargeAllocationsFail::LargeAllocationsFail(size_t bytes)
{
    // The count is cleared before the limit is set, so no refusal under the new limit is lost.
    refusals = 0;
    limit = bytes;
}
LargeAllocationsFail::~LargeAllocationsFail() { limit = 0; }
size_t LargeAllocationsFail::refused() { return refusals.load(); }

} // namespace allocation

void* operator new(size_t size)
{
    void* memory = Allocate(size);
    if (memory == nullptr)
        throw std::bad_alloc();
    return memory;
}
void* operator new[](size_t size) { return operator new(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void operator delete(void* memory) noexcept { free(memory); }
void operator delete[](void* memory) noexcept { free(memory); }
void operator delete(void* memory, size_t) noexcept { free(memory); }
void operator delete[](void* memory, size_t) noexcept { free(memory); }
