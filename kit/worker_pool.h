// Threads that stay for the life of their owner and run its jobs with it, one job at a time, so
// that a strip (a video frame, many times a second) does not pay for starting threads.
#ifndef TARNVIK_KIT_WORKER_POOL_H
#define TARNVIK_KIT_WORKER_POOL_H

#include <stddef.h>
#include <stdint.h>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace tarnvik::kit {

class WorkerPool {
public:
    WorkerPool() = default;
    ~WorkerPool();  // stops the threads and waits for them

    // Calls job(0) on this thread and job(1) ... job(count - 1) on pool threads, started when
    // first wanted, and returns when all are done. Where no more threads can be had, those
    // indexes are left out: the job must let job(0) do their share. One caller at a time.
    template <class Job>
    void Run(size_t count, Job& job)
    {
        RunJob(count, [](void* context, size_t index) { (*static_cast<Job*>(context))(index); }, &job);
    }

private:
    using JobFunction = void (*)(void* context, size_t index);
    void RunJob(size_t count, JobFunction function, void* context);
    void Work(size_t helper, uint64_t generation);

    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    std::mutex mutex_;
    std::condition_variable wake_, done_;
    std::vector<std::thread> threads_;
    // The job in hand, under the mutex: which helpers take part, how many are not done yet, and
    // a count of jobs that tells a waiting thread a new one has come.
    JobFunction function_ = nullptr;
    void* context_ = nullptr;
    size_t helpers_ = 0;
    size_t pending_ = 0;
    uint64_t generation_ = 0;
    bool stopping_ = false;
};

} // namespace tarnvik::kit

#endif
