// How many files a batch keeps in flight, and how many threads each file gets: the same rule
// for both pipelines.
#ifndef TARNVIK_COMMAND_FILES_IN_FLIGHT_H
#define TARNVIK_COMMAND_FILES_IN_FLIGHT_H

#include <stddef.h>

namespace tarnvik::rules {

// One file per core, never more files than there are: small files each use one core for their
// decode and encode, which their pipelines cannot split well.
unsigned FilesInFlight(unsigned asked, size_t files);

// Threads for the next file to start, with `notStarted` files (it among them) still waiting:
// `asked` when set, else the cores shared by the files that will be in flight with it. So a lone
// large image gets every core, and the last files of a batch get the cores the others freed.
unsigned ThreadsForFile(unsigned asked, unsigned inFlight, size_t notStarted);

} // namespace tarnvik::rules

#endif
