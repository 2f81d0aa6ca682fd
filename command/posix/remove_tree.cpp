// A folder emptied through its descriptor with getdents64 into a buffer on the stack: no
// opendir (which allocates), so that a signal handler may call it.
#include "posix/remove_tree.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

namespace tarnvik::platform {
namespace {

bool IsDotOrDotDot(const char* name) { return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')); }

bool RemoveEntry(int folder, const char* name) noexcept;

// Removes what it can in the open folder `folder`. Entries go while the folder is read, which may
// make the read skip some: it reads again from the start until a pass removes nothing.
void Empty(int folder) noexcept
{
    alignas(dirent64) char buffer[4096];
    for (bool removed = true; removed;) {
        removed = false;
        if (lseek(folder, 0, SEEK_SET) != 0)
            return;
        for (ssize_t length; (length = getdents64(folder, buffer, sizeof buffer)) > 0;) {
            for (ssize_t at = 0; at < length;) {
                const dirent64* entry = reinterpret_cast<const dirent64*>(buffer + at);
                at += entry->d_reclen;
                if (!IsDotOrDotDot(entry->d_name) && RemoveEntry(folder, entry->d_name))
                    removed = true;
            }
        }
    }
}

// True when `name` in `folder` is gone.
bool RemoveEntry(int folder, const char* name) noexcept
{
    if (unlinkat(folder, name, 0) == 0)
        return true;
    if (errno != EISDIR)
        return false;
    const int inner = openat(folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (inner >= 0) {
        Empty(inner);
        close(inner);
    }
    return unlinkat(folder, name, AT_REMOVEDIR) == 0;
}

} // namespace

void RemoveTree(const char* path) noexcept { RemoveEntry(AT_FDCWD, path); }

} // namespace tarnvik::platform
