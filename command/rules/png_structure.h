// A walk over a PNG file's chunks before any decoder sees it, shared by both commands: every
// chunk's CRC checked, and no chunk longer than the memory budget, since decoders hold a whole
// chunk other than image data in memory before they read it, nor compressed text that inflates
// past it.
#ifndef TARNVIK_COMMAND_RULES_PNG_STRUCTURE_H
#define TARNVIK_COMMAND_RULES_PNG_STRUCTURE_H

#include <stdint.h>
#include <stdio.h>

#include <string>

namespace tarnvik::png {

// What the walk learnt of the file: its header chunk, and its transparent colour, if any.
struct Structure {
    uint64_t width = 0, height = 0;
    int bitDepth = 0, colourType = 0;
    bool interlaced = false;
    bool transparentColour = false;  // a tRNS chunk for grey (colour type 0) or RGB (2)
    uint16_t transparent[3] = {0, 0, 0};  // its grey sample, or its red, green and blue samples
};

enum class Verdict {
    kNotPng,      // no PNG signature: another walker's business
    kSound,       // every chunk whole, its CRC right, up to IEND
    kDamaged,     // a bad CRC, a chunk cut short, a missing or malformed header chunk, no IEND,
                  // tRNS before PLTE
    kOverBudget,  // a chunk other than image data longer than `budgetBytes`, or text inflating past it
};

// Walks `file` from its current position (the start of the file). For kDamaged and kOverBudget,
// `reason` is the line the file fails with; `structure` is filled from the header chunk.
Verdict Walk(FILE* file, uint64_t budgetBytes, Structure& structure, std::string& reason);

} // namespace tarnvik::png

#endif
