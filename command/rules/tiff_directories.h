// The chain of a TIFF's directories walked from its header without libtiff, reading only each
// directory's entry count and next offset (and the first one's tile tags): how many pages a file
// has, known before any decoder counts them. libtiff and libvips hold some 1.4 to 1.8 KB for each
// directory they count (measured: 100,000 one-pixel pages took the command to 172 MB).
#ifndef TARNVIK_COMMAND_RULES_TIFF_DIRECTORIES_H
#define TARNVIK_COMMAND_RULES_TIFF_DIRECTORIES_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include <functional>
#include <string>

namespace tarnvik::tiff {

// What a decoder holds for each directory it counts, erring high.
constexpr uint64_t kBytesPerCountedDirectory = 2560;

struct Directories {
    uint64_t count = 0;                      // up to the walk's limit
    bool more = false;                       // the walk stopped at its limit
    uint32_t tileWidth = 0, tileHeight = 0;  // the first directory's tile; 0 for a file in strips
};

// `bytes` bytes of the file at `offset` into `into`; false where the file ends first.
using ReadAt = std::function<bool(uint64_t offset, size_t bytes, unsigned char* into)>;

// Walks a classic TIFF or BigTIFF from its header: false for a file that is no TIFF. The walk
// ends at an offset of 0, at a directory that is not wholly in the file, at one it has been to
// before (each counted once, as libtiff counts a loop's), or after `limit` directories.
bool WalkDirectories(const ReadAt& read, uint64_t limit, Directories& found);

// Reads the file `file` (kept open by the caller) or `size` bytes at `data`.
ReadAt ReadFromFile(FILE* file);
ReadAt ReadFromMemory(const unsigned char* data, uint64_t size);

// The TIFF `read` reads walked as far as `budgetBytes` lets a decoder count its directories:
// false, with the line the file fails with in `error`, when it has more; true otherwise (and for
// a file that is no TIFF, `found` then all 0).
bool DirectoriesWithinBudget(const ReadAt& read, uint64_t budgetBytes, Directories& found, std::string& error);

} // namespace tarnvik::tiff

#endif
