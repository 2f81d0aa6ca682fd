// The sharing of cores among the files of a batch.
#include "rules/files_in_flight.h"

#include <algorithm>

#include "platform.h"

namespace tarnvik::rules {

unsigned FilesInFlight(unsigned asked, size_t files)
{
    const size_t chosen = asked > 0 ? asked : platform::ProcessorCount();
    return unsigned(std::max<size_t>(1, std::min(chosen, files)));
}

unsigned ThreadsForFile(unsigned asked, unsigned inFlight, size_t notStarted)
{
    if (asked > 0)
        return asked;
    const size_t together = std::max<size_t>(1, std::min<size_t>(inFlight, notStarted));
    return std::max(1u, unsigned(platform::ProcessorCount() / together));
}

} // namespace tarnvik::rules
