// The PNG chunk walk: lengths, types and CRCs (zlib's crc32, over the data as it streams past),
// up to the IEND chunk.
#include "rules/png_structure.h"

#include <string.h>

#include <zlib.h>

#include "rules/memory_budget.h"

namespace tarnvik::png {
namespace {

const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
const uint32_t kMaxLength = 0x7FFFFFFFu;  // PNG's own limit on a chunk's length

uint32_t BigEndian32(const unsigned char* bytes)
{
    return uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
}

uint16_t BigEndian16(const unsigned char* bytes) { return uint16_t(bytes[0] << 8 | bytes[1]); }

// The header chunk's fields, checked as far as sizes and depths go.
bool ReadHeader(const unsigned char* data, uint32_t length, Structure& structure)
{
    if (length != 13)
        return false;
    structure.width = BigEndian32(data);
    structure.height = BigEndian32(data + 4);
    structure.bitDepth = data[8];
    structure.colourType = data[9];
    structure.interlaced = data[12] == 1;
    return structure.width > 0 && structure.height > 0 && data[12] <= 1;
}

void ReadTransparency(const unsigned char* data, uint32_t length, Structure& structure)
{
    if (structure.colourType == 0 && length == 2) {
        structure.transparentColour = true;
        structure.transparent[0] = BigEndian16(data);
    } else if (structure.colourType == 2 && length == 6) {
        structure.transparentColour = true;
        for (int i = 0; i < 3; ++i)
            structure.transparent[i] = BigEndian16(data + 2 * i);
    }
}

} // namespace

Verdict Walk(FILE* file, uint64_t budgetBytes, Structure& structure, std::string& reason)
{
    unsigned char start[8];
    if (fread(start, 1, sizeof start, file) != sizeof start || memcmp(start, kSignature, sizeof start) != 0)
        return Verdict::kNotPng;
    const auto damaged = [&](const std::string& what) {
        reason = "truncated or corrupt image: " + what;
        return Verdict::kDamaged;
    };
    // Chunks whose data is at most this long are kept for their fields (IHDR, tRNS).
    unsigned char data[1 << 16];
    uint64_t offset = sizeof start;
    for (bool first = true;; first = false) {
        unsigned char head[8];
        if (fread(head, 1, sizeof head, file) != sizeof head)
            return damaged(first ? "the file ends before its header chunk" : "the file ends before its IEND chunk");
        const uint32_t length = BigEndian32(head);
        char type[5] = {char(head[4]), char(head[5]), char(head[6]), char(head[7]), '\0'};
        for (int i = 0; i < 4; ++i)
            if (!((type[i] >= 'A' && type[i] <= 'Z') || (type[i] >= 'a' && type[i] <= 'z')))
                return damaged("no chunk type at byte " + std::to_string(offset));
        const std::string name = std::string(type) + " chunk";
        if (length > kMaxLength)
            return damaged("its " + name + " at byte " + std::to_string(offset) + " claims " +
                           std::to_string(length) + " bytes, past PNG's limit");
        if (first && strcmp(type, "IHDR") != 0)
            return damaged("its first chunk is " + std::string(type) + ", not the header chunk IHDR");
        // Decoders stream image data, but read any other chunk whole into memory first.
        if (strcmp(type, "IDAT") != 0 && !rules::PieceWithinBudget(name, length, budgetBytes, reason))
            return Verdict::kOverBudget;
        uLong crc = crc32(crc32(0L, Z_NULL, 0), head + 4, 4);
        for (uint32_t left = length; left > 0;) {
            const uint32_t piece = left < sizeof data ? left : uint32_t(sizeof data);
            if (fread(data, 1, piece, file) != piece)
                return damaged("the file ends inside its " + name + " at byte " + std::to_string(offset));
            crc = crc32(crc, data, piece);
            left -= piece;
        }
        unsigned char stored[4];
        if (fread(stored, 1, sizeof stored, file) != sizeof stored)
            return damaged("the file ends inside its " + name + " at byte " + std::to_string(offset));
        if (BigEndian32(stored) != uint32_t(crc))
            return damaged("its " + name + " at byte " + std::to_string(offset) + " fails its CRC check");
        if (first && !ReadHeader(data, length, structure))
            return damaged("its header chunk IHDR is malformed");
        if (strcmp(type, "tRNS") == 0 && length <= sizeof data)
            ReadTransparency(data, length, structure);
        if (strcmp(type, "IEND") == 0)
            return Verdict::kSound;
        offset += 12 + uint64_t(length);
    }
}

} // namespace tarnvik::png
