// The registry of live temporary files: a fixed table of C strings made before they are needed,
// so that a signal handler reads it without allocating or taking a lock.
#include "rules/live_temporaries.h"

#include <stdlib.h>
#include <string.h>

#include <atomic>

namespace tarnvik::rules {
namespace {

// Files in flight at once; more than any batch runs together. Each name starts with its kind,
// 'F' for a file or 'D' for a folder, so that one atomic store publishes both.
const int kSlots = 256;
std::atomic<char*> slots[kSlots];
// Set once the handler has begun: from then on no name is freed, since it may be reading one.
std::atomic<bool> removing(false);

} // namespace

LiveTemporary::LiveTemporary(const std::string& path, bool folder) : slot_(-1)
{
    char* name = strdup(((folder ? "D" : "F") + path).c_str());
    if (name == nullptr)
        return;
    for (int i = 0; i < kSlots; ++i) {
        char* empty = nullptr;
        if (slots[i].compare_exchange_strong(empty, name)) {
            slot_ = i;
            return;
        }
    }
    free(name);
}

LiveTemporary::~LiveTemporary()
{
    if (slot_ < 0)
        return;
    char* name = slots[slot_].exchange(nullptr);
    if (!removing.load())
        free(name);
}

void RemoveLiveTemporaries(void (*remove)(const char* path), bool folders) noexcept
{
    removing.store(true);
    for (int i = 0; i < kSlots; ++i) {
        const char* name = slots[i].load();
        if (name != nullptr && (name[0] == 'D') == folders)
            remove(name + 1);
    }
}

bool HasLiveFolders() noexcept
{
    for (int i = 0; i < kSlots; ++i) {
        const char* name = slots[i].load();
        if (name != nullptr && name[0] == 'D')
            return true;
    }
    return false;
}

} // namespace tarnvik::rules
