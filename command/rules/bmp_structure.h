// A walk over a BMP file's palette and indexed pixels before any decoder sees it, shared by both
// commands: an RLE stream that ends before its last row, or a pixel whose index is past the
// palette the file holds (a palette shorter than its header says, as OS/2 files may have), would
// be decoded into pixels the file does not give.
#ifndef TARNVIK_COMMAND_RULES_BMP_STRUCTURE_H
#define TARNVIK_COMMAND_RULES_BMP_STRUCTURE_H

#include <stdint.h>
#include <stdio.h>

#include <string>

namespace tarnvik::bmp {

enum class Verdict {
    kNotBmp,   // no BMP file header: another walker's business
    kSound,    // a BMP whose indexed pixels (if any) all have colours, or one the walk does not read
    kDamaged,  // RLE data cut short, a pixel index past the palette, pixel rows cut short
};

// Walks `file` from its start. For kDamaged, `reason` is the line the file fails with.
Verdict Walk(FILE* file, std::string& reason);

} // namespace tarnvik::bmp

#endif
