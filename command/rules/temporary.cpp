// The temporary's folder and name, from the platform's spelling of a temporary name.
#include "rules/temporary.h"

#include <atomic>

#include "platform.h"

namespace tarnvik::rules {

Temporary TemporaryFor(const std::string& output, unsigned long process)
{
    Temporary temporary;
    // The target comes first because the folder and prefix derive from it, not from `output`: for
    // a link into another folder, the temporary goes beside the file linked to.
    temporary.target = platform::LinkTarget(output);
    temporary.folder = platform::FolderOf(temporary.target);
    temporary.prefix = platform::TemporaryPrefixBeside(temporary.target, process);
    return temporary;
}

Temporary TemporaryFor(const std::string& output) { return TemporaryFor(output, platform::ProcessId()); }

std::string NewTemporaryName(const Temporary& temporary)
{
    // One counter serves all threads and all targets, and the atomic increment keeps two threads
    // from drawing the same number.
    static std::atomic<unsigned> counter(0);
    return temporary.prefix + std::to_string(counter++);
}

bool CreateNewTemporary(const Temporary& temporary, const std::string& extension,
                        const std::function<platform::Created(const std::string& name)>& create, std::string& name)
{
    platform::Created created = platform::Created::kNameTaken;
    // Only a taken name is retried, each time with a fresh number; any other failure ends the loop
    // at once, and so does the hundredth taken name.
    for (int attempt = 0; attempt < 100 && created == platform::Created::kNameTaken; ++attempt) {
        name = NewTemporaryName(temporary) + extension;
        created = create(name);
    }
    return created == platform::Created::kDone;
}

std::string FitName(const std::string& name, size_t added)
{
    if (name.size() + added <= kMaxNameBytes)
        return name;
    // With 24 bytes added, `keep` starts at 231. The name is longer than `keep` here, so
    // name[keep] is the first byte cut off; while it continues a character, the cut moves back to
    // that character's start.
    size_t keep = added < kMaxNameBytes ? kMaxNameBytes - added : 0;
    while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80)  // inside a character
        --keep;
    return name.substr(0, keep);
}

} // namespace tarnvik::rules
