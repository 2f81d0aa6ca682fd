// A GIF's logical screen and first frame, read from its blocks before any decoder sees it,
// shared by both commands: where the first frame sits on the screen, and whether any colour
// table gives its colours.
#ifndef TARNVIK_COMMAND_RULES_GIF_STRUCTURE_H
#define TARNVIK_COMMAND_RULES_GIF_STRUCTURE_H

#include <stdint.h>
#include <stdio.h>

#include <string>

namespace tarnvik::gif {

struct Structure {
    uint32_t screenWidth = 0, screenHeight = 0;
    uint32_t left = 0, top = 0, width = 0, height = 0;  // the first frame's rectangle
    bool colourTable = false;  // a global table, or a local one for the first frame

    // A first frame of no pixels leaves the whole screen transparent.
    bool EmptyFrame() const { return width == 0 || height == 0; }
    // The screen is the image: a first frame that reaches past it is cut to it.
    bool FrameLeavesScreen() const
    {
        return uint64_t(left) + width > screenWidth || uint64_t(top) + height > screenHeight;
    }
};

// Reads `file` from its start: false when it is no GIF or ends before its first frame's
// descriptor (the decoder then says why); true with `structure` filled otherwise.
bool Read(FILE* file, Structure& structure);

// The line a GIF without any colour table fails with: decoders make up colours for it.
extern const char kNoColourTableText[];

} // namespace tarnvik::gif

#endif
