// Files in flight on threads of one process, each thread in COM's multithreaded apartment. WIC
// answers every call with its own HRESULT, so a file's failure is told by its own calls alone.
// The calling thread watches the files in flight: one past its time limit (a decoder caught in a
// loop, say) is given up and its thread left to run on unseen, with a new thread in its place.
#include <objbase.h>
#include <stdio.h>
#include <stdlib.h>
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "file_watch.h"
#include "batch/runner.h"
#include "batch/shared_budget.h"
#include "image_pipeline.h"
#include "platform.h"
#include "rules/files_in_flight.h"
#include "rules/live_temporaries.h"
#include "rules/time_limit.h"

namespace tarnvik::pipeline {
namespace {

// What the threads share. A thread left behind may outlive RecolourFiles, so each holds it.
struct Batch {
    Batch(size_t files, uint64_t budgetBytes) : watches(files), waiting(files), budget(budgetBytes) {}

    std::mutex lock;  // over all below; the events are called under it, one at a time
    std::condition_variable changed;  // a file has started or finished, or a thread has ended
    std::vector<FileWatch> watches;   // one per file
    struct Flying {
        size_t file;
        size_t thread;  // its index among the supervisor's threads
    };
    std::vector<Flying> flying;  // the files in flight
    std::vector<char> waiting;   // per file: for room in the budget, its clock not running
    batch::SharedBudget budget;
    size_t next = 0, finished = 0;
    unsigned running = 0;     // threads taking files
    unsigned leftBehind = 0;  // threads whose file was given up, still running
};

// Frees `file`'s share of the budget, under the lock: the files it leaves room for go on.
void Release(Batch& batch, size_t file)
{
    for (size_t granted : batch.budget.Release(file)) {
        batch.waiting[granted] = 0;
        batch.watches[granted].Start();  // its time starts now
    }
    batch.changed.notify_all();
}

// A thread's work: file after file until there are none, or until its file is given up. The
// batch's files, settings, module and events outlive every thread that may still use them:
// RunBatch ends the process before it returns when a thread is left behind.
void TakeFiles(std::shared_ptr<Batch> batch, size_t thread, kit::FilterModule& module, const Settings& settings,
               const std::vector<BatchFile>& files, const BatchEvents& events, unsigned inFlight)
{
    const HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    bool givenUp = false;
    while (!givenUp) {
        size_t file;
        unsigned threads;
        {
            std::lock_guard<std::mutex> hold(batch->lock);
            if (batch->next >= files.size())
                break;
            file = batch->next++;
            threads = rules::ThreadsForFile(settings.threads, inFlight, files.size() - file);
            batch->watches[file].Start();
            batch->flying.push_back({file, thread});
            batch->changed.notify_all();  // its clock is running
        }
        FileWatch& watch = batch->watches[file];
        watch.OnHolding([&batch, &watch, file](uint64_t bytes) {
            std::unique_lock<std::mutex> hold(batch->lock);
            if (batch->budget.Ask(file, bytes))
                return;
            batch->waiting[file] = 1;
            batch->changed.wait(hold, [&] { return !batch->waiting[file] || watch.GivenUp(); });
        });
        // Nothing may escape a worker thread: a file that runs out of memory fails alone.
        bool done = false;
        std::string reason;
        try {
            done = RecolourWatchedFile(
                module, settings, files[file].input, files[file].output, threads,
                [&](const std::string& note) {
                    std::lock_guard<std::mutex> hold(batch->lock);
                    if (!watch.GivenUp())
                        events.note(file, note);
                },
                [&](int percent, uint64_t, uint64_t) {
                    std::lock_guard<std::mutex> hold(batch->lock);
                    if (!watch.GivenUp())
                        events.progress(file, percent);
                },
                &watch, reason);
        } catch (const std::exception&) {
            reason = "not enough memory";
        }
        std::lock_guard<std::mutex> hold(batch->lock);
        givenUp = watch.GivenUp();  // then the supervisor has told of it, and has a thread in this one's place
        if (givenUp)
            continue;
        batch->flying.erase(std::find_if(batch->flying.begin(), batch->flying.end(),
                                         [&](const Batch::Flying& flying) { return flying.file == file; }));
        Release(*batch, file);
        try {
            events.finished(file, done, reason);
        } catch (const std::exception&) {
        }
        ++batch->finished;
        batch->changed.notify_all();
    }
    if (SUCCEEDED(com))
        CoUninitialize();
    std::lock_guard<std::mutex> hold(batch->lock);
    if (givenUp)
        --batch->leftBehind;
    else
        --batch->running;
    batch->changed.notify_all();
}

} // namespace

bool RecolourFiles(kit::FilterModule& module, const Settings& settings, const std::vector<BatchFile>& files,
                   const BatchEvents& events)
{
    const unsigned inFlight = rules::FilesInFlight(settings.jobs, files.size());
    const auto batch = std::make_shared<Batch>(files.size(), settings.maxMemory);
    std::vector<std::thread> threads;
    // Under the lock; false when no thread could be started.
    const auto startThread = [&]() {
        try {
            threads.emplace_back(TakeFiles, batch, threads.size(), std::ref(module), std::cref(settings),
                                 std::cref(files), std::cref(events), inFlight);
        } catch (const std::exception&) {
            return false;  // no more threads to be had: the files go through those there are
        }
        ++batch->running;
        return true;
    };
    std::unique_lock<std::mutex> hold(batch->lock);
    for (unsigned i = 0; i < inFlight && startThread(); ++i) {
    }
    if (batch->running == 0) {  // not one: the files go through this thread, unwatched
        ++batch->running;
        hold.unlock();
        TakeFiles(batch, 0, module, settings, files, events, inFlight);
        return true;
    }
    while (batch->finished < files.size() || batch->running > 0) {
        double wait = -1;  // seconds until the nearest limit
        for (size_t i = 0; i < batch->flying.size();) {
            const Batch::Flying flying = batch->flying[i];
            FileWatch& watch = batch->watches[flying.file];
            if (batch->waiting[flying.file]) {  // not yet started: no time limit
                ++i;
                continue;
            }
            double limit;
            const double left = watch.SecondsLeft(settings.secondsPerMegapixel, limit);
            // Not given up while its output is being moved into place: it finishes soon then.
            if (limit <= 0 || left > 0 || !watch.GiveUp()) {
                if (limit > 0 && left > 0)
                    wait = wait < 0 ? left : std::min(wait, left);
                ++i;
                continue;
            }
            batch->flying.erase(batch->flying.begin() + ptrdiff_t(i));
            // What its thread still holds is no longer counted: the batch goes on without it.
            Release(*batch, flying.file);
            threads[flying.thread].detach();
            --batch->running;
            ++batch->leftBehind;
            try {
                events.finished(flying.file, false, rules::TimeLimitText(limit, watch.Pixels()));
            } catch (const std::exception&) {
            }
            ++batch->finished;
            if (batch->next < files.size())
                startThread();  // when none can be had, the others take its files
        }
        if (batch->running == 0 && batch->next < files.size()) {
            // Every thread was given up and no new one can be had: this one takes the rest.
            ++batch->running;
            hold.unlock();
            TakeFiles(batch, threads.size(), module, settings, files, events, inFlight);
            hold.lock();
            continue;
        }
        if (wait < 0)
            batch->changed.wait(hold);
        else
            batch->changed.wait_for(hold, std::chrono::duration<double>(wait));
    }
    const bool allEnded = batch->leftBehind == 0;
    hold.unlock();
    for (std::thread& thread : threads)
        if (thread.joinable())
            thread.join();
    return allEnded;
}

void EndLeavingThreads(int status)
{
    // Not ExitProcess: it would wait on the loader lock and the heap locks the threads left
    // behind may hold. A temporary still open is marked for deletion and goes as the process
    // ends (windows/temporary_handles.h); one closed already goes by name here.
    fflush(stdout);
    fflush(stderr);
    rules::RemoveLiveTemporaries([](const char* path) { platform::RemoveFile(path); }, false);
    TerminateProcess(GetCurrentProcess(), UINT(status));
    _exit(status);  // not reached
}

} // namespace tarnvik::pipeline
