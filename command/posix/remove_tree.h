// Removing a file or a whole folder on Linux without allocating, so that the interrupt handler
// can remove a folder being written (Deep Zoom's) as it removes a file.
#ifndef TARNVIK_COMMAND_POSIX_REMOVE_TREE_H
#define TARNVIK_COMMAND_POSIX_REMOVE_TREE_H

namespace tarnvik::platform {

// Removes `path`: a file or a link at once, a folder with everything in it. Links are removed,
// never followed. Async-signal-safe.
void RemoveTree(const char* path) noexcept;

} // namespace tarnvik::platform

#endif
