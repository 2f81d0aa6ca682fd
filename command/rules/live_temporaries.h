// The temporary files (and folders) being written right now, so that an interrupted run can
// remove them: a small registry safe to use from several threads and to read from a signal
// handler.
#ifndef TARNVIK_COMMAND_LIVE_TEMPORARIES_H
#define TARNVIK_COMMAND_LIVE_TEMPORARIES_H

#include <string>

namespace tarnvik::rules {

// Holds `path`, a file or (`folder`) a folder, in the registry for as long as it lives. When the
// registry is full (more files in flight than it has room for), the file is written unregistered
// rather than refused.
class LiveTemporary {
public:
    explicit LiveTemporary(const std::string& path, bool folder = false);
    ~LiveTemporary();
    LiveTemporary(const LiveTemporary&) = delete;
    LiveTemporary& operator=(const LiveTemporary&) = delete;

private:
    int slot_;
};

// Calls `remove` on every registered file (or, with `folders`, folder), and keeps their names
// from being freed from then on. Async-signal-safe when `remove` is: for the interrupt handlers.
void RemoveLiveTemporaries(void (*remove)(const char* path), bool folders) noexcept;
// True when a folder is registered.
bool HasLiveFolders() noexcept;

// Installs the handlers that remove the live temporaries and end the process when the user
// interrupts it or the system asks it to end: exit status 130 for an interrupt, 143 for a request
// to end, 129 when the terminal goes away (posix/ and windows/interrupts.cpp).
void InstallInterruptHandlers();

// For the single-file path: when the input's pages vanish while it is read (a mapped file cut
// short by another process, which the system reports as a bus error), `line` is written to
// stderr, the live temporaries are removed and the process ends with status 1, as a failed file
// does. A batch's workers need none of this: their parent names the file of a worker that died.
void FailOnLostInput(const std::string& line);

} // namespace tarnvik::rules

#endif
