// The open handles of this process's temporaries. Each temporary is opened once, as it is
// created, with DELETE access and marked to be deleted when its last handle closes, so that it
// goes however the process ends (TerminateProcess, Task Manager, Wine killed): the system closes
// the handle then. The mark is cleared just before a finished temporary is closed and moved into
// place. The handle stays open in between, since a file marked for deletion cannot be opened
// again on Windows.
#ifndef TARNVIK_COMMAND_WINDOWS_TEMPORARY_HANDLES_H
#define TARNVIK_COMMAND_WINDOWS_TEMPORARY_HANDLES_H

#include <windows.h>

#include <string>

namespace tarnvik::platform {

// Keeps `file`, the handle of the new temporary `path`, marked for deletion, until TakeTemporary.
void HoldTemporary(const std::wstring& path, HANDLE file);

// The handle held for `path`, which the caller now owns; INVALID_HANDLE_VALUE when none is.
HANDLE TakeTemporary(const std::wstring& path);

// Marks the file behind `file` (opened with DELETE access) to go when its last handle closes,
// or (`remove` false) clears the mark; false, with the system's error, when it cannot.
bool MarkForDeletion(HANDLE file, bool remove);

} // namespace tarnvik::platform

#endif
