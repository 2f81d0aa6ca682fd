// Files in flight in worker processes of their own, each a copy of this program serving one file
// at a time: libvips' error buffer is one per process, so a file's failure is read from its own
// worker alone, and a decoder that crashes takes only its own file down.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

#include <vips/vips.h>

#include "image_pipeline.h"
#include "platform.h"
#include "posix/remove_tree.h"
#include "rules/files_in_flight.h"
#include "rules/temporary.h"
#include "worker_protocol.h"

extern char** environ;

namespace tarnvik::pipeline {
namespace {

struct Worker {
    pid_t pid = -1;
    int socket = -1;
    long file = -1;  // the file in flight, or -1
    std::string pending;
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

void RecolourFiles(kit::FilterModule&, const Settings& settings, const std::vector<BatchFile>& files,
                   const BatchEvents& events)
{
    const unsigned inFlight = rules::FilesInFlight(settings.jobs, files.size());
    std::vector<Worker> workers(inFlight);
    size_t next = 0, finished = 0;
    const auto finish = [&](Worker& worker, bool done, const std::string& error) {
        const size_t file = size_t(worker.file);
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
                // A worker that is gone shows as the end of its stream below.
                worker::Send(worker.socket, worker::kThreads, std::to_string(threads)) &&
                    worker::Send(worker.socket, worker::kInput, file.input) &&
                    worker::Send(worker.socket, worker::kOutput, file.output);
            }
        }
        std::vector<pollfd> waiting;
        std::vector<Worker*> owners;
        for (Worker& worker : workers) {
            if (worker.file >= 0) {
                waiting.push_back({worker.socket, POLLIN, 0});
                owners.push_back(&worker);
            }
        }
        if (waiting.empty())
            continue;
        if (poll(waiting.data(), waiting.size(), -1) < 0)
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
}

} // namespace tarnvik::pipeline
