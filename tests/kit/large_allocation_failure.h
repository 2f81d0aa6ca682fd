// Makes large C++ allocations fail on demand, through a replaced global operator new, so that
// the tests can show what the kit and the command do when memory for rows runs out.
#ifndef TARNVIK_TESTS_LARGE_ALLOCATION_FAILURE_H
#define TARNVIK_TESTS_LARGE_ALLOCATION_FAILURE_H

#include <stddef.h>

namespace allocation {

// While alive, every operator new of more than `bytes` bytes, on any thread, throws bad_alloc
// (and the non-throwing form returns null). Small allocations go on working, so the test
// framework and the libraries around the code under test are not disturbed.
class LargeAllocationsFail {
public:
    explicit LargeAllocationsFail(size_t bytes);
    ~LargeAllocationsFail();
    static size_t refused();  // how many were refused while the last scope was alive
};

} // namespace allocation

#endif
