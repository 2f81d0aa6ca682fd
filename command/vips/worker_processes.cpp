// Files in flight in worker processes of their own, each a copy of this program serving one file
// at a time: libvips' error buffer is one per process, so a file's failure is read from its own
// worker alone, and a decoder that crashes takes only its own file down.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <spawn.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include <vips/vips.h>

#include "batch/runner.h"
#include "batch/shared_budget.h"
#include "image_pipeline.h"
#include "platform.h"
#include "posix/remove_tree.h"
#include "rules/files_in_flight.h"
#include "rules/temporary.h"
#include "rules/time_limit.h"
#include "worker_protocol.h"

extern char** environ;

namespace tarnvik::pipeline {
namespace {

struct Worker {
    pid_t pid = -1;
    int socket = -1;
    long file = -1;  // the file in flight, or -1
    std::string pending;
    rules::FileClock clock;  // of the file in flight
    uint64_t pixels = 0;  // of the file in flight, once its header is read
    uint64_t held = 0;    // what its loader holds, once known
    bool waiting = false;  // for leave to go on: the budget is taken by the files in flight
};

bool StartWorker(const Settings& settings, Worker& worker, std::string& error)
{
    int sockets[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0) {
        error = std::string("cannot make a socket for a worker: ") + strerror(errno);
        return false;
    }
    if (sockets[1] == worker::kSocket) {  // dup2 onto itself would keep close-on-exec
        const int moved = fcntl(sockets[1], F_DUPFD_CLOEXEC, worker::kSocket + 1);
        close(sockets[1]);
        sockets[1] = moved;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, sockets[1], worker::kSocket);
    const std::vector<std::string> line = worker::CommandLine(settings);
    std::vector<const char*> arguments;
    for (const std::string& argument : line)
        arguments.push_back(argument.c_str());
    arguments.push_back(nullptr);
    const int failed = posix_spawn(&worker.pid, "/proc/self/exe", &actions, nullptr,
                                   const_cast<char* const*>(arguments.data()), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(sockets[1]);
    if (failed != 0) {
        close(sockets[0]);
        error = std::string("cannot start a worker process: ") + strerror(failed);
        return false;
    }
    worker.socket = sockets[0];
    worker.pending.clear();
    return true;
}

// How a worker that stopped without a word ended, for its file's line.
std::string Ending(pid_t pid)
{
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFSIGNALED(status))
        return "the worker reading it was killed by signal " + std::to_string(WTERMSIG(status)) + " (" +
               strsignal(WTERMSIG(status)) + ")";
    return "the worker reading it stopped with status " + std::to_string(WEXITSTATUS(status));
}

// A worker killed mid-file leaves its temporary file or folder where the temporary rule put it
// (beside the file the output's links end at, named for it and the worker's process id); no one
// else will remove it.
void RemoveTemporaries(const std::string& output, pid_t pid)
{
    char* file = vips_filename_get_filename(output.c_str());
    const rules::Temporary place = rules::TemporaryFor(file, (unsigned long)pid);
    g_free(file);
    const std::string prefix = place.prefix.substr(place.prefix.find_last_of('/') + 1);
    std::vector<platform::FolderEntry> entries;
    platform::ListFolder(place.folder, entries);
    for (const platform::FolderEntry& entry : entries)
        if (entry.name.compare(0, prefix.size(), prefix) == 0)
            platform::RemoveTree((place.folder + "/" + entry.name).c_str());
}

void StopWorker(Worker& worker)
{
    close(worker.socket);
    worker.socket = -1;
}

} // namespace

bool RecolourFiles(kit::FilterModule&, const Settings& settings, const std::vector<BatchFile>& files,
                   const BatchEvents& events)
{
    const unsigned inFlight = rules::FilesInFlight(settings.jobs, files.size());
    std::vector<Worker> workers(inFlight);
    size_t next = 0, finished = 0;
    batch::SharedBudget budget(settings.maxMemory);
    // `worker` may go on with its file: its time starts now.
    const auto go = [](Worker& worker) {
        worker.waiting = false;
        worker.clock.Start();
        worker::Send(worker.socket, worker::kGo, "");
    };
    const auto finish = [&](Worker& worker, bool done, const std::string& error) {
        const size_t file = size_t(worker.file);
        for (size_t granted : budget.Release(file))
            for (Worker& other : workers)
                if (other.file == long(granted))
                    go(other);
        worker.held = 0;
        worker.waiting = false;
        worker.file = -1;
        ++finished;
        events.finished(file, done, error);
    };
    while (finished < files.size()) {
        for (Worker& worker : workers) {
            while (worker.file < 0 && next < files.size()) {
                const BatchFile& file = files[next];
                std::string error;
                if (worker.socket < 0 && !StartWorker(settings, worker, error)) {
                    worker.file = long(next++);
                    finish(worker, false, error);
                    continue;
                }
                const unsigned threads = rules::ThreadsForFile(settings.threads, inFlight, files.size() - next);
                worker.file = long(next++);
                worker.clock.Start();
                worker.pixels = 0;
                // A worker that is gone shows as the end of its stream below.
                worker::Send(worker.socket, worker::kThreads, std::to_string(threads)) &&
                    worker::Send(worker.socket, worker::kInput, file.input) &&
                    worker::Send(worker.socket, worker::kOutput, file.output);
            }
        }
        // A worker past its file's time limit is stopped: its decoder may be caught in a loop.
        std::vector<pollfd> waiting;
        std::vector<Worker*> owners;
        double wait = -1;  // seconds until the nearest limit
        for (Worker& worker : workers) {
            if (worker.file < 0)
                continue;
            if (worker.waiting) {  // not yet started: no time limit
                waiting.push_back({worker.socket, POLLIN, 0});
                owners.push_back(&worker);
                continue;
            }
            double limit;
            const double left = worker.clock.SecondsLeft(worker.pixels, settings.secondsPerMegapixel, limit);
            if (limit > 0 && left <= 0) {
                kill(worker.pid, SIGKILL);
                StopWorker(worker);
                Ending(worker.pid);
                RemoveTemporaries(files[size_t(worker.file)].output, worker.pid);
                finish(worker, false, rules::TimeLimitText(limit, worker.pixels));
                continue;
            }
            if (limit > 0)
                wait = wait < 0 ? left : std::min(wait, left);
            waiting.push_back({worker.socket, POLLIN, 0});
            owners.push_back(&worker);
        }
        if (waiting.empty())
            continue;
        if (poll(waiting.data(), waiting.size(), wait < 0 ? -1 : int(wait * 1000) + 1) < 0)
            continue;  // EINTR: look again
        for (size_t i = 0; i < waiting.size(); ++i) {
            Worker& worker = *owners[i];
            if (waiting[i].revents == 0)
                continue;
            if (!worker::Receive(worker.socket, worker.pending)) {
                StopWorker(worker);
                const std::string ending = Ending(worker.pid);
                RemoveTemporaries(files[size_t(worker.file)].output, worker.pid);
                finish(worker, false, ending);
                continue;
            }
            char kind;
            std::string text;
            while (worker.file >= 0 && worker::TakeRecord(worker.pending, kind, text)) {
                if (kind == worker::kNote)
                    events.note(size_t(worker.file), text);
                else if (kind == worker::kPercent)
                    events.progress(size_t(worker.file), atoi(text.c_str()));
                else if (kind == worker::kHeader) {
                    char* end = nullptr;
                    worker.pixels = strtoull(text.c_str(), &end, 10);
                    worker.held = strtoull(end, nullptr, 10);
                    // A worker that holds nothing does not wait for leave.
                    worker.waiting = worker.held > 0;
                    if (worker.waiting && budget.Ask(size_t(worker.file), worker.held))
                        go(worker);
                }
                else if (kind == worker::kDone || kind == worker::kFailed)
                    finish(worker, kind == worker::kDone, text);
            }
        }
    }
    // Workers end when their socket closes.
    for (Worker& worker : workers) {
        if (worker.socket >= 0) {
            StopWorker(worker);
            while (waitpid(worker.pid, nullptr, 0) < 0 && errno == EINTR) {
            }
        }
    }
    return true;  // a worker past its limit is killed: nothing is left behind
}

// Not needed here, where RecolourFiles kills a worker past its limit and leaves nothing behind;
// it ends the process at once as the Windows build does.
void EndLeavingThreads(int status)
{
    fflush(stdout);
    fflush(stderr);
    _exit(status);
}

} // namespace tarnvik::pipeline
