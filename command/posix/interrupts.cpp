// On Linux: SIGINT, SIGTERM and SIGHUP remove the live temporaries (files, and the folders a
// Deep Zoom save writes, the moment the process has gone) and end the process with 128 plus the
// signal's number, as shells report it; SIGBUS, in the single-file path, with 1.
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <string>

#include "exit_status.h"
#include "posix/remove_tree.h"
#include "rules/live_temporaries.h"

namespace tarnvik::rules {
namespace {

const int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

void RemoveFile(const char* path) { unlink(path); }

// Removes the live temporaries. A file goes at once: its writers keep the open file and notice
// nothing. A folder (Deep Zoom's) goes once this process has ended: its writer threads, which run
// until then, would fail on a folder gone from under them, and libvips aborts on that. A child of
// this process waits for its end and removes it.
void RemoveTemporaries()
{
    RemoveLiveTemporaries(RemoveFile, false);
    if (HasLiveFolders()) {
        const pid_t parent = getpid();
        if (_Fork() == 0) {
            const timespec pause = {0, 1000000};
            while (getppid() == parent)
                nanosleep(&pause, nullptr);
            RemoveLiveTemporaries(platform::RemoveTree, true);
            _exit(0);
        }
    }
}

void EndOnSignal(int signal)
{
    RemoveTemporaries();
    _exit(command::kSignalBase + signal);
}

// Made before it is needed: the handler may not allocate.
std::string lostInputLine;

void EndOnLostInput(int)
{
    RemoveTemporaries();
    if (write(STDERR_FILENO, lostInputLine.data(), lostInputLine.size()) < 0) {
        // Nothing more to be done: the status still says the file failed.
    }
    _exit(command::kFailure);
}

} // namespace

void FailOnLostInput(const std::string& line)
{
    lostInputLine = line;
    struct sigaction action = {};
    action.sa_handler = EndOnLostInput;
    sigfillset(&action.sa_mask);
    sigaction(SIGBUS, &action, nullptr);
}

void InstallInterruptHandlers()
{
    struct sigaction action = {};
    action.sa_handler = EndOnSignal;
    sigemptyset(&action.sa_mask);
    for (int signal : kSignals)
        sigaddset(&action.sa_mask, signal);  // one handler runs at a time
    for (int signal : kSignals) {
        struct sigaction old;
        // A signal the caller chose to ignore (nohup, a background job of a script) stays ignored.
        if (sigaction(signal, nullptr, &old) == 0 && old.sa_handler != SIG_IGN)
            sigaction(signal, &action, nullptr);
    }
}

} // namespace tarnvik::rules
