// The sizes a TIFF's first directory claims for its tags, checked before any decoder sees the
// file, shared by both commands: a directory reader that believes a tag's count allocates it
// whole (Wine's takes 1 GB for a 200-byte file whose description claims that much).
#ifndef TARNVIK_COMMAND_RULES_TIFF_TAG_SIZES_H
#define TARNVIK_COMMAND_RULES_TIFF_TAG_SIZES_H

#include <stdint.h>
#include <stdio.h>

#include <string>

namespace tarnvik::tiff {

// Reads `file` (of `fileSize` bytes) from its start: true for a file that is no classic TIFF,
// or whose first directory's tags all lie within the file and within `budgetBytes`; else false,
// with the line the file fails with in `reason`.
bool TagsFit(FILE* file, uint64_t fileSize, uint64_t budgetBytes, std::string& reason);

} // namespace tarnvik::tiff

#endif
