// A batch's worker process: files one at a time as the parent hands them over, each through the
// same RecolourFile as a single file, with what happens sent back as records.
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <new>

#include "batch/runner.h"
#include "exit_status.h"
#include "image_pipeline.h"
#include "load.h"
#include "worker_protocol.h"

namespace tarnvik::pipeline {
namespace {

bool ServeFile(kit::FilterModule& module, const Settings& settings, unsigned threads, const std::string& input,
               const std::string& output)
{
    int last = -1;
    std::string reason;
    bool done = false;
    try {
        done = RecolourFile(
            module, settings, input, output, threads,
            [](const std::string& note) { worker::Send(worker::kSocket, worker::kNote, note); },
            [&last](int percent, uint64_t, uint64_t) {
                if (percent != last)
                    worker::Send(worker::kSocket, worker::kPercent, std::to_string(percent));
                last = percent;
            },
            reason, [](uint64_t pixels, uint64_t held) {
                if (!worker::Send(worker::kSocket, worker::kHeader, std::to_string(pixels) + " " + std::to_string(held)) ||
                    held == 0)
                    return;
                // The parent holds the budget for all the files in flight: wait for its leave.
                std::string pending, text;
                char kind = 0;
                while (kind != worker::kGo) {
                    while (!worker::TakeRecord(pending, kind, text))
                        if (!worker::Receive(worker::kSocket, pending))
                            _exit(command::kFailure);  // the parent is gone
                }
            });
    } catch (const std::bad_alloc&) {
        reason = "not enough memory";
    }
    return worker::Send(worker::kSocket, done ? worker::kDone : worker::kFailed, reason);
}

} // namespace

bool IsWorker(const std::vector<std::string>& arguments, Settings& settings)
{
    return worker::ReadCommandLine(arguments, settings);
}

int ServeBatch(kit::FilterModule& module, const Settings& settings)
{
    // When the parent ends (interrupted, say), the worker is asked to end too: its interrupt
    // handler removes the file it was writing, which would otherwise still be moved into place.
    const pid_t parent = getppid();
    if (prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || getppid() != parent)
        return command::kFailure;
    std::string pending, text, input;
    unsigned threads = 0;
    char kind;
    for (;;) {
        while (!worker::TakeRecord(pending, kind, text)) {
            if (!worker::Receive(worker::kSocket, pending))
                return 0;  // the parent has no more files
        }
        if (kind == worker::kThreads)
            threads = unsigned(strtoul(text.c_str(), nullptr, 10));
        else if (kind == worker::kInput)
            input = text;
        else if (kind == worker::kOutput && !ServeFile(module, settings, threads, input, text))
            return command::kFailure;
    }
}

} // namespace tarnvik::pipeline
