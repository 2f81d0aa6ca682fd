// On Linux: SIGINT, SIGTERM and SIGHUP remove the live temporaries (files, and the folders a
// Deep Zoom save writes) and end the process with 128 plus the signal's number, as shells report
// it; SIGBUS, in the single-file path, with 1.
#include <signal.h>
#include <unistd.h>

#include <string>

#include "posix/remove_tree.h"
#include "rules/live_temporaries.h"

namespace tarnvik::rules {
namespace {

const int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

void EndOnSignal(int signal)
{
    RemoveLiveTemporaries(platform::RemoveTree);
    _exit(128 + signal);
}

// Made before it is needed: the handler may not allocate.
std::string lostInputLine;

void EndOnLostInput(int)
{
    RemoveLiveTemporaries(platform::RemoveTree);
    if (write(STDERR_FILENO, lostInputLine.data(), lostInputLine.size()) < 0) {
        // Nothing more to be done: the status still says the file failed.
    }
    _exit(1);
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
