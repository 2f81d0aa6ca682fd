// The pool's threads wait on a condition variable for the next job and report back when done.
#include "worker_pool.h"

#include <algorithm>
#include <exception>

namespace tarnvik::kit {

WorkerPool::~WorkerPool()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& thread : threads_)
        thread.join();
}

void WorkerPool::RunJob(size_t count, JobFunction function, void* context)
{
    // Only this thread changes the job count, so it may read it unlocked.
    try {
        while (threads_.size() + 1 < count)
            threads_.emplace_back(&WorkerPool::Work, this, threads_.size(), generation_);
    } catch (const std::exception&) {
        // No more threads to be had (system_error, bad_alloc): fewer helpers.
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        function_ = function;
        context_ = context;
        helpers_ = std::min(count > 0 ? count - 1 : 0, threads_.size());
        pending_ = helpers_;
        ++generation_;
    }
    wake_.notify_all();
    if (count > 0)
        function(context, 0);
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [this] { return pending_ == 0; });
}

void WorkerPool::Work(size_t helper, uint64_t generation)
{
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return stopping_ || generation_ != generation; });
        if (stopping_)
            return;
        generation = generation_;
        if (helper >= helpers_)
            continue;
        const JobFunction function = function_;
        void* const context = context_;
        lock.unlock();
        function(context, helper + 1);
        lock.lock();
        if (--pending_ == 0)
            done_.notify_one();
    }
}

} // namespace tarnvik::kit
