// Makes allocations of the code under test fail on demand. The test executables are linked
// with --wrap for malloc, free and the non-throwing operator new, so every call of the module's
// objects goes through here; the sanitizers still see the real allocation underneath.
#ifndef TARNVIK_ALLOCATION_FAILURE_H
#define TARNVIK_ALLOCATION_FAILURE_H

namespace allocation {

// While alive, allocations on this thread fail after `successes` more have succeeded.
class FailureScope {
public:
    explicit FailureScope(int successes = 0);
    ~FailureScope();
    int failures() const;
};

// While alive, remembers which pointers the code under test passes to free on this thread.
class FreeRecorder {
public:
    FreeRecorder();
    ~FreeRecorder();
    int count() const;
    bool freed(const void* pointer) const;
};

} // namespace allocation

#endif
