// The walk over coded data: bits taken MSB first from the bytes (a stuffed 0xFF 0x00 is 0xFF;
// any other marker ends the data), Huffman symbols found by their canonical code lengths, and
// blocks counted as the sequential and progressive Huffman processes code them.
#include "jpeg_entropy.h"

namespace tarnvik::pipeline {
namespace {

class Bits {
public:
    explicit Bits(JpegBytes& bytes) : bytes_(bytes) {}

    int Bit()  // 0 or 1; -1 once the data has ended
    {
        if (count_ == 0 && !Fill())
            return -1;
        --count_;
        return (byte_ >> count_) & 1;
    }
    int Take(int count)  // `count` bits as a number; -1 once the data has ended
    {
        int value = 0;
        for (int i = 0; i < count; ++i) {
            const int bit = Bit();
            if (bit < 0)
                return -1;
            value = value << 1 | bit;
        }
        return value;
    }
    // The symbol whose code comes next: -1 once the data has ended, -2 for a code not in `table`.
    int Symbol(const HuffmanTable& table)
    {
        int32_t code = 0;
        for (int length = 1; length <= 16; ++length) {
            const int bit = Bit();
            if (bit < 0)
                return -1;
            code = code << 1 | bit;
            if (table.maxCode[length] >= 0 && code <= table.maxCode[length])
                return table.symbols[table.firstIndex[length] + code - table.firstCode[length]];
        }
        return -2;
    }
    // Drops the bits left in the byte and reads on to the next marker, whose code it returns
    // (EOF at the end); the data may go on after a restart marker.
    int NextMarker()
    {
        count_ = 0;
        while (marker_ == kNone)
            Fill();
        const int marker = marker_;
        marker_ = kNone;
        return marker;
    }

private:
    bool Fill()
    {
        if (marker_ != kNone)
            return false;
        int byte = bytes_.Next();
        if (byte == 0xFF) {
            int next = bytes_.Next();
            while (next == 0xFF)
                next = bytes_.Next();
            if (next != 0x00) {
                marker_ = next;
                return false;
            }
        } else if (byte == EOF) {
            marker_ = EOF;
            return false;
        }
        byte_ = byte;
        count_ = 8;
        return true;
    }

    static const int kNone = -2;
    JpegBytes& bytes_;
    int byte_ = 0, count_ = 0, marker_ = kNone;
};

bool IsRestart(int marker) { return marker >= 0xD0 && marker <= 0xD7; }

// One block's codes; false when the data ends or holds a code the tables lack (`bad` then).
bool WalkBlock(Bits& bits, const ScanShape& shape, const ScanShape::Block& block, uint32_t& endOfBands, bool& bad)
{
    if (shape.dcRefinement)
        return bits.Bit() >= 0;
    if (block.dc != nullptr) {
        const int size = bits.Symbol(*block.dc);
        bad = size == -2 || size > 16;
        if (size < 0 || bad || bits.Take(size) < 0)
            return false;
    }
    if (block.ac == nullptr)
        return true;
    // A progressive AC scan may end a run of blocks with one code.
    if (endOfBands > 0) {
        --endOfBands;
        return true;
    }
    for (int k = shape.spectralStart == 0 ? 1 : shape.spectralStart; k <= shape.spectralEnd;) {
        const int symbol = bits.Symbol(*block.ac);
        bad = symbol == -2;
        if (symbol < 0)
            return false;
        const int run = symbol >> 4, size = symbol & 15;
        if (size == 0 && run < 15) {  // the end of the block, or of a run of them
            if (shape.spectralStart > 0 && run > 0) {
                const int extra = bits.Take(run);
                if (extra < 0)
                    return false;
                endOfBands = (1u << run) + uint32_t(extra) - 1;
            }
            return true;
        }
        if (bits.Take(size) < 0)
            return false;
        k += run + 1;
    }
    return true;
}

} // namespace

bool BuildHuffmanTable(const uint8_t counts[16], const uint8_t* symbols, HuffmanTable& table)
{
    int32_t code = 0, index = 0;
    for (int length = 1; length <= 16; ++length) {
        const int count = counts[length - 1];
        table.firstIndex[length] = index;
        table.firstCode[length] = code;
        code += count;
        index += count;
        table.maxCode[length] = count > 0 ? code - 1 : -1;
        if (code > (int32_t(1) << length) || index > 256)
            return false;
        code <<= 1;
    }
    for (int32_t i = 0; i < index; ++i)
        table.symbols[i] = symbols[i];
    table.defined = true;
    return true;
}

ScanCount CountMcus(JpegBytes& bytes, const ScanShape& shape)
{
    Bits bits(bytes);
    ScanCount count;
    uint32_t endOfBands = 0;
    for (uint32_t inInterval = 0; count.mcus < shape.mcus; ++count.mcus, ++inInterval) {
        if (shape.restartInterval > 0 && inInterval == shape.restartInterval) {
            const int marker = bits.NextMarker();
            if (!IsRestart(marker)) {
                count.marker = marker;
                return count;
            }
            inInterval = 0;
            endOfBands = 0;
        }
        for (const ScanShape::Block& block : shape.mcu) {
            if (!WalkBlock(bits, shape, block, endOfBands, count.badCode)) {
                count.marker = bits.NextMarker();
                return count;
            }
        }
    }
    // Past the last MCU: any restart markers the encoder left, up to the next marker.
    do
        count.marker = bits.NextMarker();
    while (IsRestart(count.marker));
    return count;
}

} // namespace tarnvik::pipeline
