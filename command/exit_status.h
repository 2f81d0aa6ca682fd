// The command's exit statuses, for every part of it that ends the process.
#ifndef TARNVIK_COMMAND_EXIT_STATUS_H
#define TARNVIK_COMMAND_EXIT_STATUS_H

namespace tarnvik::command {

// A file failed (or the run could not start), or the command line was wrong. Ended by a signal
// it handles, the command exits with 128 and the signal's number, as shells report it.
const int kFailure = 1, kUsage = 2;
const int kSignalBase = 128;

} // namespace tarnvik::command

#endif
