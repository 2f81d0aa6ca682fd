// The PNG chunk walk: lengths, types and CRCs (zlib's crc32, over the data as it streams past),
// up to the IEND chunk, and compressed text inflated (zlib) as far as the budget.
#include "rules/png_structure.h"

#include <string.h>

#include <zlib.h>

#include "rules/counted.h"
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

// How far a compressed text chunk (zTXt, or iTXt with its compression flag set) inflates, counted
// as its data streams past and given up once past `limit`: decoders inflate the whole text into
// memory, and a few kilobytes can inflate to gigabytes.
class TextInflation {
public:
    TextInflation(const char* type, uint64_t limit)
        : international_(strcmp(type, "iTXt") == 0), active_(international_ || strcmp(type, "zTXt") == 0), limit_(limit)
    {
    }
    ~TextInflation()
    {
        if (inflating_)
            inflateEnd(&stream_);
    }
    TextInflation(const TextInflation&) = delete;
    TextInflation& operator=(const TextInflation&) = delete;

    // Takes the chunk's next `size` bytes; false once the text has inflated past the limit.
    bool Feed(const unsigned char* data, uint32_t size)
    {
        for (; active_ && !inflating_ && size > 0; ++data, --size)
            ReadField(*data);
        if (!inflating_ || size == 0)
            return true;
        stream_.next_in = const_cast<unsigned char*>(data);
        stream_.avail_in = size;
        while (active_ && stream_.avail_in > 0) {
            unsigned char out[1 << 16];
            stream_.next_out = out;
            stream_.avail_out = sizeof out;
            const int result = inflate(&stream_, Z_NO_FLUSH);
            inflated_ += sizeof out - stream_.avail_out;  // total_out is 32 bits on Windows
            if (inflated_ > limit_)
                return false;
            // The end of the text, or data the decoder will report as damaged.
            if (result != Z_OK)
                active_ = false;
        }
        return true;
    }

private:
    // The fields before the compressed text, a byte at a time: zTXt's keyword up to its zero and
    // the method; iTXt's keyword, its compression flag and method, the language tag and the
    // translated keyword.
    void ReadField(unsigned char byte)
    {
        // '0': up to a terminating zero; 'f': the compression flag; 'b': another byte.
        const char* fields = international_ ? "0fb00" : "0b";
        if (fields[field_] == 'f' && byte != 1) {
            active_ = false;  // international text stored as it is
            return;
        }
        if (fields[field_] != '0' || byte == 0)
            ++field_;
        if (fields[field_] == '\0')
            inflating_ = active_ = inflateInit(&stream_) == Z_OK;
        else if (++read_ > kMaxFields)
            active_ = false;  // left to the decoder
    }

    static const uint32_t kMaxFields = 1 << 16;
    const bool international_;
    bool active_, inflating_ = false;
    const uint64_t limit_;
    uint32_t read_ = 0, field_ = 0;
    uint64_t inflated_ = 0;
    z_stream stream_ = {};
};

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
    uint64_t transparencyAt = 0;  // where a tRNS chunk was seen, if one was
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
                           rules::Counted(length, "byte", "bytes") + ", past PNG's limit");
        if (first && strcmp(type, "IHDR") != 0)
            return damaged("its first chunk is " + std::string(type) + ", not the header chunk IHDR");
        // Decoders stream image data, but read any other chunk whole into memory first.
        if (strcmp(type, "IDAT") != 0 && !rules::PieceWithinBudget(name, length, budgetBytes, reason))
            return Verdict::kOverBudget;
        uLong crc = crc32(crc32(0L, Z_NULL, 0), head + 4, 4);
        TextInflation text(type, budgetBytes);
        for (uint32_t left = length; left > 0;) {
            const uint32_t piece = left < sizeof data ? left : uint32_t(sizeof data);
            if (fread(data, 1, piece, file) != piece)
                return damaged("the file ends inside its " + name + " at byte " + std::to_string(offset));
            crc = crc32(crc, data, piece);
            if (!text.Feed(data, piece)) {
                reason = rules::InflatesPastBudgetText(name + "'s text", budgetBytes);
                return Verdict::kOverBudget;
            }
            left -= piece;
        }
        unsigned char stored[4];
        if (fread(stored, 1, sizeof stored, file) != sizeof stored)
            return damaged("the file ends inside its " + name + " at byte " + std::to_string(offset));
        if (BigEndian32(stored) != uint32_t(crc))
            return damaged("its " + name + " at byte " + std::to_string(offset) + " fails its CRC check");
        if (first && !ReadHeader(data, length, structure))
            return damaged("its header chunk IHDR is malformed");
        // A palette after the transparency it would qualify: libpng refuses the order, and Wine's
        // decoder then reads an RGB image's rows with the wrong pixel size.
        if (strcmp(type, "PLTE") == 0 && transparencyAt != 0)
            return damaged("its tRNS chunk at byte " + std::to_string(transparencyAt) + " comes before its PLTE chunk");
        if (strcmp(type, "tRNS") == 0) {
            transparencyAt = offset;
            if (length <= sizeof data)
                ReadTransparency(data, length, structure);
        }
        if (strcmp(type, "IEND") == 0)
            return Verdict::kSound;
        offset += 12 + uint64_t(length);
    }
}

} // namespace tarnvik::png
