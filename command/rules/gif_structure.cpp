// The GIF block walk: the screen descriptor, extensions skipped sub-block by sub-block, and the
// first image descriptor.
#include "rules/gif_structure.h"

#include <string.h>

namespace tarnvik::gif {
namespace {

uint32_t LittleEndian16(const unsigned char* bytes) { return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8; }

bool Skip(FILE* file, long bytes) { return fseek(file, bytes, SEEK_CUR) == 0; }

} // namespace

const char kNoColourTableText[] = "a GIF without a colour table: its file holds no colours for its pixels";

// A false return can leave `structure` partly filled: the screen size is stored before the walk
// looks for a frame.
bool Read(FILE* file, Structure& structure)
{
    unsigned char screen[13];
    if (fread(screen, 1, sizeof screen, file) != sizeof screen ||
        (memcmp(screen, "GIF87a", 6) != 0 && memcmp(screen, "GIF89a", 6) != 0))
        return false;
    structure.screenWidth = LittleEndian16(screen + 6);
    structure.screenHeight = LittleEndian16(screen + 8);
    const bool global = (screen[10] & 0x80) != 0;
    // The low three bits n give 2^(n+1) colours of three bytes each: n = 0 skips 6 bytes, n = 7
    // skips 768.
    if (global && !Skip(file, 3L << ((screen[10] & 7) + 1)))
        return false;
    for (;;) {
        const int introducer = fgetc(file);
        if (introducer == 0x2C) {
            unsigned char descriptor[9];
            if (fread(descriptor, 1, sizeof descriptor, file) != sizeof descriptor)
                return false;
            structure.left = LittleEndian16(descriptor);
            structure.top = LittleEndian16(descriptor + 2);
            structure.width = LittleEndian16(descriptor + 4);
            structure.height = LittleEndian16(descriptor + 6);
            structure.colourTable = global || (descriptor[8] & 0x80) != 0;
            return true;
        }
        // The trailer byte and EOF also end the walk here, as neither introduces an extension.
        if (introducer != 0x21 || fgetc(file) == EOF)  // an extension, then its label
            return false;
        // A zero size closes the extension. Seeking past the end of a file can succeed, so a
        // sub-block cut short shows up at the next fgetc instead. EOF is not zero, so it enters
        // the body and fails there.
        for (int size = fgetc(file); size != 0; size = fgetc(file))
            if (size == EOF || !Skip(file, size))
                return false;
    }
}

} // namespace tarnvik::gif
