// The marker walk: segment lengths skipped, the frame and scan headers read, coded data counted
// (a stuffed 0xFF 0x00 is one byte of data; restart markers are none).
#include "jpeg_structure.h"

#include <algorithm>
#include <vector>

#include "rules/counted.h"

namespace tarnvik::pipeline {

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
    bool Read(int count, std::string& into)
    {
        into.resize(size_t(std::max(count, 0)));
        for (char& c : into) {
            const int byte = Next();
            if (byte == EOF)
                return false;
            c = char(byte);
        }
        return true;
    }
    bool Skip(int count)
    {
        for (int i = 0; i < count; ++i)
            if (Next() == EOF)
                return false;
        return true;
    }
    // The code of the marker that starts here (after any fill bytes), or EOF.
    int Marker()
    {
        int marker = Next() == 0xFF ? Next() : EOF;
        while (marker == 0xFF)
            marker = Next();
        return marker;
    }

private:
    FILE* file_;
    unsigned char buffer_[65536];
    size_t at_ = 0, end_ = 0;
};

struct Component {
    int id, h, v;
};

struct Frame {
    JpegFrame size;
    bool progressive = false, huffman = true;
    int hMax = 1, vMax = 1;
    std::vector<Component> components;
};

uint64_t Ceil(uint64_t a, uint64_t b) { return (a + b - 1) / b; }

bool IsFrameHeader(int marker)  // SOF0 to SOF15, less DHT, JPG and DAC
{
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// The frame header after its length; false when it is cut short.
bool ReadFrame(Bytes& bytes, int marker, int length, bool withComponents, Frame& frame)
{
    const int precision = bytes.Next(), height = bytes.Pair(), width = bytes.Pair(), count = bytes.Next();
    if (precision == EOF || height == EOF || width == EOF || count == EOF)
        return false;
    frame.size.width = uint64_t(width);
    frame.size.height = uint64_t(height);
    frame.size.components = count;
    frame.progressive = marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE;
    frame.huffman = marker < 0xC8;
    if (!withComponents)
        return bytes.Skip(length - 8);
    for (int i = 0; i < count; ++i) {
        const int id = bytes.Next(), sampling = bytes.Next();
        if (id == EOF || sampling == EOF || !bytes.Skip(1))
            return false;
        const Component component = {id, std::max(1, sampling >> 4), std::max(1, sampling & 15)};
        frame.components.push_back(component);
        frame.hMax = std::max(frame.hMax, component.h);
        frame.vMax = std::max(frame.vMax, component.v);
    }
    return bytes.Skip(length - 8 - 3 * count);
}

// A DQT segment's tables into `frame` after its length; false when it is cut short or malformed.
bool ReadQuantTables(Bytes& bytes, int length, JpegFrame& frame)
{
    for (int left = length - 2; left > 0;) {
        const int header = bytes.Next();
        const int precision = header >> 4, number = header & 15;
        if (header == EOF || precision > 1 || number > 3 || left < 1 + 64 * (precision + 1))
            return false;
        for (int i = 0; i < 64; ++i) {
            const int value = precision == 0 ? bytes.Next() : bytes.Pair();
            if (value == EOF)
                return false;
            frame.quantTables[number][i] = uint16_t(value);
        }
        frame.quantTablesFound |= 1u << number;
        left -= 1 + 64 * (precision + 1);
    }
    return true;
}

// Blocks a scan of the component `id` codes: its own blocks alone, whole MCUs interleaved.
uint64_t BlocksOf(const Frame& frame, int id, bool interleaved)
{
    for (const Component& c : frame.components) {
        if (c.id != id)
            continue;
        if (interleaved)
            return Ceil(frame.size.width, 8 * uint64_t(frame.hMax)) * Ceil(frame.size.height, 8 * uint64_t(frame.vMax)) *
                   uint64_t(c.h * c.v);
        return Ceil(Ceil(frame.size.width * uint64_t(c.h), uint64_t(frame.hMax)), 8) *
               Ceil(Ceil(frame.size.height * uint64_t(c.v), uint64_t(frame.vMax)), 8);
    }
    return 0;
}

// Bytes of coded data up to the next marker, whose code goes to `marker` (EOF at the end).
uint64_t CodedBytes(Bytes& bytes, int& marker)
{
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
        if (next == 0x00) {
            ++data;
        } else if (next < 0xD0 || next > 0xD7) {
            marker = next;
            return data;
        }
    }
    return data;
}

// An APP2 segment's payload: one numbered chunk of an ICC profile ("ICC_PROFILE\0", its number
// from 1, the count, the bytes), kept in `chunks` by number.
void KeepProfileChunk(const std::string& payload, std::vector<std::string>& chunks)
{
    static const char kSignature[] = "ICC_PROFILE";  // with its NUL, 12 bytes
    if (payload.size() < 14 || payload.compare(0, sizeof kSignature, kSignature, sizeof kSignature) != 0)
        return;
    const unsigned number = static_cast<unsigned char>(payload[12]), count = static_cast<unsigned char>(payload[13]);
    if (number == 0 || number > count)
        return;
    chunks.resize(std::max<size_t>(chunks.size(), count));
    chunks[number - 1] = payload.substr(14);
}

// The chunks joined, or empty when one is missing.
std::string JoinedProfile(const std::vector<std::string>& chunks)
{
    std::string profile;
    for (const std::string& chunk : chunks) {
        if (chunk.empty())
            return "";
        profile += chunk;
    }
    return profile;
}

} // namespace

bool WalkJpeg(FILE* file, bool checkScans, JpegFrame& size, std::string& damage)
{
    Bytes bytes(file);
    if (bytes.Pair() != 0xFFD8)
        return false;
    Frame frame;
    JpegFrame tables;
    bool found = false, scanFound = false;
    std::vector<std::string> profileChunks;
    for (int marker = bytes.Marker(); marker != EOF && marker != 0xD9;) {
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {  // markers without a length
            marker = bytes.Marker();
            continue;
        }
        const int length = bytes.Pair();
        if (length == EOF || length < 2)
            break;
        if (marker == 0xDB && !scanFound) {
            if (!ReadQuantTables(bytes, length, tables))
                break;
            marker = bytes.Marker();
            continue;
        }
        if (IsFrameHeader(marker) && !found) {
            found = ReadFrame(bytes, marker, length, checkScans, frame);
            frame.size.iccProfile = JoinedProfile(profileChunks);
            size = frame.size;
            if (!found)
                return false;
            marker = bytes.Marker();
            continue;
        }
        if (marker == 0xE2 && !found) {
            std::string payload;
            if (!bytes.Read(length - 2, payload))
                break;
            KeepProfileChunk(payload, profileChunks);
            marker = bytes.Marker();
            continue;
        }
        if (marker == 0xDA) {  // tables may follow the frame header, never the first scan
            scanFound = true;
            std::copy(&tables.quantTables[0][0], &tables.quantTables[0][0] + 4 * 64, &size.quantTables[0][0]);
            size.quantTablesFound = tables.quantTablesFound;
            if (!checkScans)
                return found;
        }
        if (marker != 0xDA || !found) {
            if (!bytes.Skip(length - 2))
                break;
            marker = bytes.Marker();
            continue;
        }
        // A scan: its components, its first coefficient, then its coded data up to a marker.
        const int count = bytes.Next();
        uint64_t blocks = 0;
        for (int i = 0; i < count && count != EOF; ++i) {
            blocks += BlocksOf(frame, bytes.Next(), count > 1);
            bytes.Next();  // its tables
        }
        const int spectralStart = bytes.Next();
        if (count == EOF || spectralStart == EOF || !bytes.Skip(length - 2 - 1 - 2 * count - 1))
            break;
        const uint64_t data = CodedBytes(bytes, marker);
        // Huffman codes are a bit long at least: a sequential scan codes each block's DC and at
        // least one AC symbol (or the end of the block), a progressive DC scan one bit per
        // block. Progressive AC scans can cover many blocks with one code, and arithmetic
        // coding takes less than a bit per symbol: no count for them.
        const uint64_t bitsPerBlock = !frame.huffman ? 0 : frame.progressive ? (spectralStart == 0 ? 1 : 0) : 2;
        if (blocks * bitsPerBlock > data * 8) {
            damage = "its data holds less than its " + std::to_string(size.width) + " x " +
                     std::to_string(size.height) + " pixel header claims (" + rules::Counted(data, "byte", "bytes") +
                     " for " + rules::Counted(blocks, "block", "blocks") + ")";
            return true;
        }
    }
    return found;
}

} // namespace tarnvik::pipeline
