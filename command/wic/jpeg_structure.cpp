// The marker walk: segment lengths skipped, the frame and scan headers read, coded data counted
// (a stuffed 0xFF 0x00 is one byte of data; restart markers are none).
#include "jpeg_structure.h"

#include <algorithm>
#include <vector>

namespace {

// Bytes of the file in order, read in large pieces.
class Bytes {
public:
    explicit Bytes(FILE* file) : file_(file) {}
    int Next()
    {
        if (at_ == end_) {
            end_ = fread(buffer_, 1, sizeof buffer_, file_);
            at_ = 0;
            if (end_ == 0)
                return EOF;
        }
        return buffer_[at_++];
    }
    int Pair()  // a big-endian 16-bit field; EOF at the end
    {
        const int high = Next(), low = Next();
        return high == EOF || low == EOF ? EOF : high << 8 | low;
    }
    bool Skip(int count)
    {
        for (int i = 0; i < count; ++i)
            if (Next() == EOF)
                return false;
        return true;
    }

private:
    FILE* file_;
    unsigned char buffer_[65536];
    size_t at_ = 0, end_ = 0;
};

struct Component {
    int id, h, v;
};

uint64_t Ceil(uint64_t a, uint64_t b) { return (a + b - 1) / b; }

} // namespace

bool WalkJpeg(FILE* file, bool checkScans, JpegFrame& frame, std::string& damage)
{
    Bytes bytes(file);
    if (bytes.Pair() != 0xFFD8)
        return false;
    std::vector<Component> components;
    bool found = false, progressive = false, huffman = true;
    int hMax = 1, vMax = 1;
    int marker = bytes.Next() == 0xFF ? bytes.Next() : EOF;
    for (;;) {
        while (marker == 0xFF)
            marker = bytes.Next();  // fill bytes
        if (marker == EOF || marker == 0xD9)
            return found;
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {  // markers without a length
            marker = bytes.Next() == 0xFF ? bytes.Next() : EOF;
            continue;
        }
        const int length = bytes.Pair();
        if (length == EOF || length < 2)
            return found;
        const bool isFrame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (isFrame && !found) {
            const int precision = bytes.Next(), height = bytes.Pair(), width = bytes.Pair(), count = bytes.Next();
            if (precision == EOF || height == EOF || width == EOF || count == EOF)
                return false;
            frame.width = uint64_t(width);
            frame.height = uint64_t(height);
            frame.components = count;
            found = true;
            if (!checkScans)
                return true;
            progressive = marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE;
            huffman = marker < 0xC8;
            for (int i = 0; i < count; ++i) {
                const int id = bytes.Next(), sampling = bytes.Next();
                if (id == EOF || sampling == EOF || !bytes.Skip(1))
                    return true;
                const Component component = {id, std::max(1, sampling >> 4), std::max(1, sampling & 15)};
                components.push_back(component);
                hMax = std::max(hMax, component.h);
                vMax = std::max(vMax, component.v);
            }
            if (!bytes.Skip(length - 8 - 3 * count))
                return true;
            marker = bytes.Next() == 0xFF ? bytes.Next() : EOF;
            continue;
        }
        if (marker != 0xDA || !found) {
            if (!bytes.Skip(length - 2))
                return found;
            marker = bytes.Next() == 0xFF ? bytes.Next() : EOF;
            continue;
        }
        // A scan: its components, its first coefficient, then its coded data up to a marker.
        const int count = bytes.Next();
        uint64_t blocks = 0;
        const bool single = count == 1;
        for (int i = 0; i < count; ++i) {
            const int id = bytes.Next();
            bytes.Next();  // its tables
            for (const Component& component : components) {
                if (component.id != id)
                    continue;
                if (single) {  // not interleaved: the component's own blocks
                    blocks += Ceil(Ceil(frame.width * uint64_t(component.h), uint64_t(hMax)), 8) *
                              Ceil(Ceil(frame.height * uint64_t(component.v), uint64_t(vMax)), 8);
                } else {  // interleaved: whole MCUs
                    blocks += Ceil(frame.width, 8 * uint64_t(hMax)) * Ceil(frame.height, 8 * uint64_t(vMax)) *
                              uint64_t(component.h * component.v);
                }
            }
        }
        const int spectralStart = bytes.Next();
        if (count == EOF || spectralStart == EOF || !bytes.Skip(length - 2 - 1 - 2 * count - 1))
            return true;
        uint64_t data = 0;
        marker = EOF;
        for (int byte = bytes.Next(); byte != EOF; byte = bytes.Next()) {
            if (byte != 0xFF) {
                ++data;
                continue;
            }
            int next = bytes.Next();
            while (next == 0xFF)
                next = bytes.Next();
            if (next == 0x00)
                ++data;
            else if (next < 0xD0 || next > 0xD7) {
                marker = next;
                break;
            }
        }
        // Huffman codes are a bit long at least: a sequential scan codes each block's DC and at
        // least one AC symbol (or the end of the block), a progressive DC scan one bit per
        // block. Progressive AC scans can cover many blocks with one code, and arithmetic
        // coding less than a bit per symbol.
        const uint64_t bitsPerBlock = !huffman ? 0 : progressive ? (spectralStart == 0 ? 1 : 0) : 2;
        if (blocks * bitsPerBlock > data * 8) {
            damage = "its data holds less than its " + std::to_string(frame.width) + " x " +
                     std::to_string(frame.height) + " pixel header claims (" + std::to_string(data) +
                     " bytes for " + std::to_string(blocks) + " blocks)";
            return true;
        }
    }
}
