// A JPEG's structure, walked marker by marker without decoding: the frame header's size and
// components, and how many MCUs each Huffman scan's codes cover. Wine's decoder fills data it
// cannot find with grey and reports nothing; a scan whose data ends before its last MCU shows
// that the file claims more image than it holds.
#ifndef TARNVIK_COMMAND_WIC_JPEG_STRUCTURE_H
#define TARNVIK_COMMAND_WIC_JPEG_STRUCTURE_H

#include <stdint.h>
#include <stdio.h>

#include <string>

namespace tarnvik::pipeline {

struct JpegFrame {
    uint64_t width = 0, height = 0;
    int components = 0;
    std::string iccProfile;  // the ICC profile of its APP2 segments, empty when they hold none whole
    // The quantisation tables defined before the first scan, by their number (0 to 3), in the
    // file's order of entries; bit n of quantTablesFound is set for table n.
    uint16_t quantTables[4][64] = {};
    unsigned quantTablesFound = 0;
};

// True, with the frame header's fields and the quantisation tables, for a file that starts as a
// JPEG and has a frame header before its first scan. With `checkScans`, goes on through the
// whole file and sets `damage` to the reason when a scan's data ends before its last MCU, or
// holds a code its tables lack (baseline, extended and progressive Huffman scans, but
// progressive AC refinement).
bool WalkJpeg(FILE* file, bool checkScans, JpegFrame& frame, std::string& damage);

} // namespace tarnvik::pipeline

#endif
