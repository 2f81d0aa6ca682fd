// The marker walk: segment lengths skipped, the frame and scan headers, Huffman tables and
// restart interval read, and each Huffman scan's MCUs counted (jpeg_entropy) where its process
// says how many blocks its codes cover.
#include "jpeg_structure.h"

#include <algorithm>
#include <vector>

#include "jpeg_bytes.h"
#include "rules/counted.h"
#include "jpeg_entropy.h"

namespace tarnvik::pipeline {

namespace {

struct Component {
    int id, h, v;
};

struct Frame {
    JpegFrame size;
    bool progressive = false;
    bool counted = false;  // baseline, extended or progressive Huffman: the processes whose codes are walked
    int hMax = 1, vMax = 1;
    std::vector<Component> components;
};

uint64_t Ceil(uint64_t a, uint64_t b) { return (a + b - 1) / b; }

bool IsFrameHeader(int marker)  // SOF0 to SOF15, less DHT, JPG and DAC
{
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// The frame header after its length; false when it is cut short.
bool ReadFrame(JpegBytes& bytes, int marker, int length, bool withComponents, Frame& frame)
{
    const int precision = bytes.Next(), height = bytes.Pair(), width = bytes.Pair(), count = bytes.Next();
    if (precision == EOF || height == EOF || width == EOF || count == EOF)
        return false;
    frame.size.width = uint64_t(width);
    frame.size.height = uint64_t(height);
    frame.size.components = count;
    frame.progressive = marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE;
    frame.counted = marker == 0xC0 || marker == 0xC1 || marker == 0xC2;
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
bool ReadQuantTables(JpegBytes& bytes, int length, JpegFrame& frame)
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

// MCUs of a scan: whole MCUs of every component when it interleaves them, else the one
// component's own blocks.
uint64_t McusOf(const Frame& frame, const Component& component, bool interleaved)
{
    if (interleaved)
        return Ceil(frame.size.width, 8 * uint64_t(frame.hMax)) * Ceil(frame.size.height, 8 * uint64_t(frame.vMax));
    return Ceil(Ceil(frame.size.width * uint64_t(component.h), uint64_t(frame.hMax)), 8) *
           Ceil(Ceil(frame.size.height * uint64_t(component.v), uint64_t(frame.vMax)), 8);
}

// Skips coded data up to the next marker, whose code it returns (EOF at the end); restart
// markers are part of the data.
int SkipCodedData(JpegBytes& bytes)
{
    for (int byte = bytes.Next(); byte != EOF; byte = bytes.Next()) {
        if (byte != 0xFF)
            continue;
        int next = bytes.Next();
        while (next == 0xFF)
            next = bytes.Next();
        if (next != 0x00 && (next < 0xD0 || next > 0xD7))
            return next;
    }
    return EOF;
}

// A DHT segment's tables after its length, into `tables` by class (DC, AC) and number; false
// when it is cut short or names no table.
bool ReadTables(JpegBytes& bytes, int length, HuffmanTable tables[2][4])
{
    for (int left = length - 2; left > 0;) {
        const int which = bytes.Next();
        uint8_t counts[16], symbols[256];
        int total = 0;
        for (uint8_t& count : counts) {
            const int value = bytes.Next();
            if (value == EOF)
                return false;
            count = uint8_t(value);
            total += value;
        }
        if (which == EOF || (which >> 4) > 1 || (which & 15) > 3 || total > 256)
            return false;
        for (int i = 0; i < total; ++i) {
            const int value = bytes.Next();
            if (value == EOF)
                return false;
            symbols[i] = uint8_t(value);
        }
        HuffmanTable& table = tables[which >> 4][which & 15];
        table = HuffmanTable();
        BuildHuffmanTable(counts, symbols, table);  // a bad table leaves its scans uncounted
        left -= 17 + total;
    }
    return true;
}

const Component* Find(const Frame& frame, int id)
{
    for (const Component& c : frame.components)
        if (c.id == id)
            return &c;
    return nullptr;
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
    JpegBytes bytes(file);
    if (bytes.Pair() != 0xFFD8)
        return false;
    Frame frame;
    JpegFrame quant;  // the quantisation tables met so far
    bool found = false, scanFound = false;
    HuffmanTable tables[2][4];
    uint32_t restartInterval = 0;
    std::vector<std::string> profileChunks;
    for (int marker = bytes.Marker(), scan = 1; marker != EOF && marker != 0xD9;) {
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {  // markers without a length
            marker = bytes.Marker();
            continue;
        }
        const int length = bytes.Pair();
        if (length == EOF || length < 2)
            break;
        if (marker == 0xDB && !scanFound) {
            if (!ReadQuantTables(bytes, length, quant))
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
        if (marker == 0xC4) {  // Huffman tables
            if (!ReadTables(bytes, length, tables))
                break;
            marker = bytes.Marker();
            continue;
        }
        if (marker == 0xDD) {  // the restart interval
            const int interval = bytes.Pair();
            if (length != 4 || interval == EOF)
                break;
            restartInterval = uint32_t(interval);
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
        if (marker == 0xDA && !scanFound) {  // tables may follow the frame header, never the first scan
            scanFound = true;
            std::copy(&quant.quantTables[0][0], &quant.quantTables[0][0] + 4 * 64, &size.quantTables[0][0]);
            size.quantTablesFound = quant.quantTablesFound;
            if (!checkScans)
                return found;
        }
        if (marker != 0xDA || !found) {
            if (!bytes.Skip(length - 2))
                break;
            marker = bytes.Marker();
            continue;
        }
        // A scan: its components and their tables, its band of coefficients and bit position.
        const int count = bytes.Next();
        if (count == EOF || count < 1 || count > 4)
            break;
        ScanShape shape;
        bool counted = frame.counted && frame.size.width > 0 && frame.size.height > 0;
        std::vector<const Component*> components;
        std::vector<int> selectors;
        for (int i = 0; i < count; ++i) {
            const Component* component = Find(frame, bytes.Next());
            const int selector = bytes.Next();
            counted = counted && component != nullptr && selector != EOF;
            components.push_back(component);
            selectors.push_back(selector);
        }
        const int spectralStart = bytes.Next(), spectralEnd = bytes.Next(), approximation = bytes.Next();
        if (approximation == EOF || !bytes.Skip(length - 2 - 1 - 2 * count - 3))
            break;
        const bool refining = frame.progressive && (approximation >> 4) != 0;
        shape.spectralStart = frame.progressive ? spectralStart : 0;
        shape.spectralEnd = frame.progressive ? spectralEnd : 63;
        shape.dcRefinement = refining && spectralStart == 0;
        shape.restartInterval = restartInterval;
        // Progressive AC refinement codes depend on the coefficients before: not walked.
        counted = counted && !(refining && spectralStart > 0);
        for (int i = 0; counted && i < count; ++i) {
            const HuffmanTable& dc = tables[0][(selectors[size_t(i)] >> 4) & 3];
            const HuffmanTable& ac = tables[1][selectors[size_t(i)] & 3];
            const bool codesDc = shape.spectralStart == 0 && !shape.dcRefinement;
            const bool codesAc = !frame.progressive || spectralStart > 0;
            counted = (!codesDc || dc.defined) && (!codesAc || ac.defined);
            const ScanShape::Block block = {codesDc ? &dc : nullptr, codesAc ? &ac : nullptr};
            const int blocks = count == 1 ? 1 : components[size_t(i)]->h * components[size_t(i)]->v;
            shape.mcu.insert(shape.mcu.end(), size_t(blocks), block);
        }
        if (!counted) {
            marker = SkipCodedData(bytes);
            ++scan;
            continue;
        }
        shape.mcus = McusOf(frame, *components[0], count > 1);
        const ScanCount walked = CountMcus(bytes, shape);
        if (walked.mcus < shape.mcus) {
            const std::string where = " (scan " + std::to_string(scan) + " holds " + std::to_string(walked.mcus) +
                                      " of its " + rules::Counted(shape.mcus, "MCU", "MCUs") + ")";
            damage = walked.badCode ? "its data holds a code its Huffman tables lack" + where
                                    : "its data holds less than its " + std::to_string(size.width) + " x " +
                                          std::to_string(size.height) + " pixel header claims" + where;
            return true;
        }
        marker = walked.marker;
        ++scan;
    }
    return found;
}

} // namespace tarnvik::pipeline
