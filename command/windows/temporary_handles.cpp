// A small table of held handles by temporary name, shared by a batch's threads.
#include "windows/temporary_handles.h"

#include <map>
#include <mutex>

namespace tarnvik::platform {
namespace {

// A handle enters the map once its file is marked for deletion, and whoever takes it out must
// close it; the mutex guards every access.
std::mutex lock;
std::map<std::wstring, HANDLE> held;

} // namespace

void HoldTemporary(const std::wstring& path, HANDLE file)
{
    const std::lock_guard<std::mutex> hold(lock);
    held[path] = file;
}

HANDLE TakeTemporary(const std::wstring& path)
{
    const std::lock_guard<std::mutex> hold(lock);
    // Keys compare exactly, so the path must be spelled as it was when held.
    const auto found = held.find(path);
    if (found == held.end())
        return INVALID_HANDLE_VALUE;
    const HANDLE file = found->second;
    // Erasing under the same lock keeps two threads from both receiving, and closing, one handle.
    held.erase(found);
    return file;
}

bool MarkForDeletion(HANDLE file, bool remove)
{
    FILE_DISPOSITION_INFO disposition = {};
    disposition.DeleteFile = remove ? TRUE : FALSE;
    return SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition) != 0;
}

} // namespace tarnvik::platform
