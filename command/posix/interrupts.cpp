// On Linux: SIGINT, SIGTERM and SIGHUP remove the live temporaries (files, and the folders a
// Deep Zoom save writes) and end the process with 128 plus the signal's number, as shells report it.
#include <signal.h>
#include <unistd.h>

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

} // namespace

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
