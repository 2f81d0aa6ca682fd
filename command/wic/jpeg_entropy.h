// How many MCUs a Huffman-coded scan's data holds, found by walking its codes (the Huffman
// symbols and the bits they say follow) without decoding any coefficient: Wine's decoder fills
// the rows a scan's data does not reach with grey and reports nothing.
#ifndef TARNVIK_COMMAND_WIC_JPEG_ENTROPY_H
#define TARNVIK_COMMAND_WIC_JPEG_ENTROPY_H

#include <stdint.h>

#include <vector>

#include "jpeg_bytes.h"

namespace tarnvik::pipeline {

// One table of a DHT segment, as canonical codes by length.
struct HuffmanTable {
    bool defined = false;
    uint8_t symbols[256] = {};
    int32_t maxCode[17] = {};  // by code length; -1 where no code has that length
    int32_t firstIndex[17] = {}, firstCode[17] = {};
};

// Builds `table` from a DHT table's 16 counts and its symbols; false for counts that give no
// prefix code (or more than 256 symbols).
bool BuildHuffmanTable(const uint8_t counts[16], const uint8_t* symbols, HuffmanTable& table);

// A scan as the walk needs it: for each block of an MCU, in order, its DC and AC tables.
struct ScanShape {
    struct Block {
        const HuffmanTable* dc;  // null where the scan codes no DC coefficient
        const HuffmanTable* ac;  // null where it codes no AC coefficient
    };
    std::vector<Block> mcu;
    uint64_t mcus = 0;             // MCUs the frame needs of this scan
    uint32_t restartInterval = 0;  // MCUs between restart markers; 0 for none
    int spectralStart = 0, spectralEnd = 63;
    bool dcRefinement = false;  // a progressive DC scan after the first: one bit a block
};

struct ScanCount {
    uint64_t mcus = 0;     // whole MCUs the data holds, up to the frame's number
    bool badCode = false;  // the data held a code its tables lack, and the count stops there
    int marker = EOF;      // the marker after the scan's data (EOF at the end of the file)
};

// Walks the scan's coded data from `bytes` (just past its header) up to the marker after it.
ScanCount CountMcus(JpegBytes& bytes, const ScanShape& shape);

} // namespace tarnvik::pipeline

#endif
