// The temporary's folder and name, from the platform's spelling of a temporary name.
#include "rules/temporary.h"

#include <atomic>

#include "platform.h"

namespace tarnvik::rules {

Temporary TemporaryFor(const std::string& output, unsigned long process)
{
    Temporary temporary;
    temporary.target = platform::LinkTarget(output);
    temporary.folder = platform::FolderOf(temporary.target);
    temporary.prefix = platform::TemporaryPrefixBeside(temporary.target, process);
    return temporary;
}

Temporary TemporaryFor(const std::string& output) { return TemporaryFor(output, platform::ProcessId()); }

std::string NewTemporaryName(const Temporary& temporary)
{
    static std::atomic<unsigned> counter(0);
    return temporary.prefix + std::to_string(counter++);
}

} // namespace tarnvik::rules
