// The wrapped allocation functions behind allocation_failure.h.
#include "allocation_failure.h"

#include <stdlib.h>

#include <new>

// Makes malloc and the non-throwing operator new return null on demand, and notes the pointers
// given to free. While a thread is armed, both allocation wrappers draw on one shared countdown:
// with 2 successes left, two calls pass and the third fails. The scope objects hold no state of
// their own but set and clear these thread-local variables, so two of one kind on a thread share
// them, and the end of either switches both off.
extern "C" void* __real_malloc(size_t size);
extern "C" void __real_free(void* pointer);
extern "C" void* __real__ZnwmRKSt9nothrow_t(size_t size, const std::nothrow_t& tag);

namespace {
thread_local bool armed = false;
thread_local int successesLeft = 0;
thread_local int failureCount = 0;
thread_local bool recording = false;
thread_local int freeCount = 0;
thread_local const void* freedPointers[16];

bool FailThisOne()
{
    if (!armed)
        return false;
    if (successesLeft > 0) {
        --successesLeft;
        return false;
    }
    ++failureCount;
    return true;
}
} // namespace

extern "C" void* __wrap_malloc(size_t size)
{
    return FailThisOne() ? nullptr : __real_malloc(size);
}

extern "C" void __wrap_free(void* pointer)
{
    if (recording && pointer != nullptr) {
        // The slot wraps at 16, so the 17th pointer overwrites slot 0.
        freedPointers[freeCount % 16] = pointer;
        ++freeCount;
    }
    __real_free(pointer);
}

extern "C" void* __wrap__ZnwmRKSt9nothrow_t(size_t size, const std::nothrow_t& tag)
{
    return FailThisOne() ? nullptr : __real__ZnwmRKSt9nothrow_t(size, tag);
}

namespace allocation {

FailureScope::FailureScope(int successes)
{
    armed = true;
    successesLeft = successes;
    failureCount = 0;
}

FailureScope::~FailureScope() { armed = false; }

int FailureScope::failures() const { return failureCount; }

FreeRecorder::FreeRecorder()
{
    recording = true;
    freeCount = 0;
}

FreeRecorder::~FreeRecorder() { recording = false; }

int FreeRecorder::count() const { return freeCount; }

bool FreeRecorder::freed(const void* pointer) const
{
    for (int i = 0; i < freeCount && i < 16; ++i)
        if (freedPointers[i] == pointer)
            return true;
    return false;
}

} // namespace allocation
