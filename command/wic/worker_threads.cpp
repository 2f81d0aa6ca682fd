// Files in flight on threads of one process, each thread in COM's multithreaded apartment. WIC
// answers every call with its own HRESULT, so a file's failure is told by its own calls alone.
#include <objbase.h>

#include <mutex>
#include <thread>
#include <vector>

#include "image_pipeline.h"
#include "rules/files_in_flight.h"

namespace tarnvik::pipeline {

void RecolourFiles(kit::FilterModule& module, const Settings& settings, const std::vector<BatchFile>& files,
                   const BatchEvents& events)
{
    const unsigned inFlight = rules::FilesInFlight(settings.jobs, files.size());
    std::mutex lock;  // the events are called one at a time, and the next file is taken under it
    size_t next = 0;
    const auto work = [&]() {
        const HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        for (;;) {
            size_t file;
            unsigned threads;
            {
                std::lock_guard<std::mutex> hold(lock);
                if (next >= files.size())
                    break;
                file = next++;
                threads = rules::ThreadsForFile(settings.threads, inFlight, files.size() - file);
            }
            // Nothing may escape a worker thread: a file that runs out of memory fails alone.
            bool done = false;
            std::string reason;
            try {
                done = RecolourFile(
                    module, settings, files[file].input, files[file].output, threads,
                    [&](const std::string& note) {
                        std::lock_guard<std::mutex> hold(lock);
                        events.note(file, note);
                    },
                    [&](int percent) {
                        std::lock_guard<std::mutex> hold(lock);
                        events.progress(file, percent);
                    },
                    reason);
            } catch (const std::exception&) {
                reason = "not enough memory";
            }
            try {
                std::lock_guard<std::mutex> hold(lock);
                events.finished(file, done, reason);
            } catch (const std::exception&) {
            }
        }
        if (SUCCEEDED(com))
            CoUninitialize();
    };
    std::vector<std::thread> threads;
    try {
        for (unsigned i = 1; i < inFlight; ++i)
            threads.emplace_back(work);
    } catch (const std::exception&) {
        // No more threads to be had: the files go through those there are.
    }
    work();
    for (std::thread& thread : threads)
        thread.join();
}

} // namespace tarnvik::pipeline
