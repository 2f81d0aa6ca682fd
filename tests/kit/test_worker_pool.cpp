// The kit's worker pool: every index of every job run once, jobs of growing and shrinking size
// one after another, and the pool's threads stopped with it.
#include <atomic>
#include <vector>

#include <gtest/gtest.h>

#include "worker_pool.h"

namespace {

// Named for the ThreadSanitizer preset, which runs the concurrency suites.
TEST(WorkerPoolConcurrency, RunsEveryIndexOncePerJob)
{
    tarnvik::kit::WorkerPool pool;
    const size_t counts[] = {1, 4, 15, 2, 15, 7, 1, 9};
    for (int round = 0; round < 50; ++round) {
        for (size_t count : counts) {
            std::vector<std::atomic<int>> runs(count);
            for (std::atomic<int>& r : runs)
                r = 0;
            auto job = [&](size_t index) { ++runs[index]; };
            pool.Run(count, job);
            for (size_t i = 0; i < count; ++i)
                ASSERT_EQ(runs[i].load(), 1) << "index " << i << " of " << count << ", round " << round;
        }
    }
}

} // namespace
