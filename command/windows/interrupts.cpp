// On Windows: Ctrl-C, Ctrl-Break, closing the console, logging off and shutting down remove the
// live temporaries and end the process with the statuses the Linux command gives.
#include <windows.h>

#include "rules/live_temporaries.h"

namespace tarnvik::rules {
namespace {

// The file is still open for writing; it was opened with FILE_SHARE_DELETE, so its name goes
// when the process ends and the handle closes (and a temporary marked for deletion goes then
// whatever this call does: Windows refuses to delete such a file by name).
void RemoveFile(const char* path) { DeleteFileA(path); }

BOOL WINAPI EndOnControlEvent(DWORD event)
{
    DWORD status = 143;  // a request to end, as SIGTERM
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT)
        status = 130;
    else if (event == CTRL_CLOSE_EVENT)
        status = 129;  // the console went away, as SIGHUP
    RemoveLiveTemporaries(RemoveFile, false);  // this build writes no folders
    // Not ExitProcess: the other threads may hold locks that its clean-up would wait for.
    TerminateProcess(GetCurrentProcess(), status);
    return TRUE;
}

} // namespace

void InstallInterruptHandlers() { SetConsoleCtrlHandler(EndOnControlEvent, TRUE); }

// WIC reads files through streams, not mapped pages: a file cut short fails its reads instead.
void FailOnLostInput(const std::string&) {}

} // namespace tarnvik::rules
