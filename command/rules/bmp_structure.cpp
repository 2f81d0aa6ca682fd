// The BMP walk: the file and info headers (Windows' of 40 bytes and more, OS/2's of 12 and of 16
// to 64), the palette between them and the pixels, and the indexed pixels themselves, as rows or
// as RLE8 and RLE4 codes (a run; zero then end of line, end of bitmap, a move, or literal pixels).
#include "rules/bmp_structure.h"

#include <string.h>

#include <algorithm>

#include "rules/byte_reader.h"

namespace tarnvik::bmp {
namespace {

uint32_t LittleEndian32(const unsigned char* bytes)
{
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

uint32_t LittleEndian16(const unsigned char* bytes) { return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8; }

const uint32_t kRle8 = 1, kRle4 = 2;

struct Header {
    uint64_t width = 0, height = 0;
    uint32_t bits = 0, compression = 0;
    uint64_t colours = 0;  // palette entries the pixels may use: those the file holds
};

// The headers, up to where the pixels start; false for a file that is no BMP this walk reads.
bool ReadHeader(FILE* file, Header& header, uint32_t& pixelsAt)
{
    unsigned char start[18];
    if (fread(start, 1, sizeof start, file) != sizeof start || memcmp(start, "BM", 2) != 0)
        return false;
    pixelsAt = LittleEndian32(start + 10);
    const uint32_t size = LittleEndian32(start + 14);
    if (size < 12 || size > 4096)
        return false;
    unsigned char info[64] = {};
    const size_t wanted = std::min<size_t>(size - 4, sizeof info);
    if (fread(info, 1, wanted, file) != wanted)
        return false;
    const bool os2 = size == 12;
    uint64_t declared = 0;
    if (os2) {
        header.width = LittleEndian16(info);
        header.height = LittleEndian16(info + 2);
        header.bits = LittleEndian16(info + 6);
    } else {
        const int32_t height = int32_t(LittleEndian32(info + 4));
        header.width = LittleEndian32(info);
        header.height = uint64_t(height < 0 ? -int64_t(height) : int64_t(height));
        header.bits = LittleEndian16(info + 10);
        header.compression = size >= 20 ? LittleEndian32(info + 12) : 0;
        declared = size >= 36 ? LittleEndian32(info + 28) : 0;
    }
    if (header.bits == 0 || header.bits > 8)
        return true;  // no palette to index
    // Windows' 40-byte header with bit fields has three masks before the palette.
    const uint64_t paletteAt = 14 + uint64_t(size) + (size == 40 && header.compression == 3 ? 12 : 0);
    const uint64_t entryBytes = os2 ? 3 : 4;
    const uint64_t full = uint64_t(1) << header.bits;
    const uint64_t held = pixelsAt > paletteAt ? (pixelsAt - paletteAt) / entryBytes : 0;
    header.colours = std::min({declared == 0 ? full : declared, full, held});
    return true;
}

std::string IndexPast(int index, const Header& header)
{
    return "truncated or corrupt image: a pixel has index " + std::to_string(index) + ", past its palette of " +
           std::to_string(header.colours) + " colours";
}

// Rows as stored, each padded to 4 bytes.
Verdict WalkRows(rules::ByteReader& bytes, const Header& header, std::string& reason)
{
    const uint64_t rowBytes = (header.width * header.bits + 31) / 32 * 4;
    const unsigned mask = (1u << header.bits) - 1;
    for (uint64_t row = 0; row < header.height; ++row) {
        for (uint64_t at = 0; at < rowBytes; ++at) {
            const int byte = bytes.Next();
            if (byte == EOF) {
                reason = "truncated or corrupt image: its pixels end in row " + std::to_string(row) + " of " +
                         std::to_string(header.height);
                return Verdict::kDamaged;
            }
            for (unsigned shift = 8; shift >= header.bits && (at * 8 + 8 - shift) / header.bits < header.width;) {
                shift -= header.bits;
                const unsigned index = (unsigned(byte) >> shift) & mask;
                if (index >= header.colours) {
                    reason = IndexPast(int(index), header);
                    return Verdict::kDamaged;
                }
            }
        }
    }
    return Verdict::kSound;
}

// RLE8 or RLE4 codes up to the end of the bitmap, or past the last row. A stream that ends, or
// gives its end-of-bitmap code, before it has reached the end of the last row leaves pixels the
// file does not give (Wine's decoder leaves what its buffer held; others refuse the file).
Verdict WalkRle(rules::ByteReader& bytes, const Header& header, std::string& reason)
{
    const bool four = header.compression == kRle4;
    uint64_t row = 0, column = 0;
    const auto whole = [&]() { return row >= header.height || (row + 1 == header.height && column >= header.width); };
    const auto cut = [&](const char* how) {
        reason = "truncated or corrupt image: its RLE data ends in row " + std::to_string(row) + " of " +
                 std::to_string(header.height) + ", " + how;
        return Verdict::kDamaged;
    };
    // The indexes of `count` pixels packed in `byte` (two to a byte in RLE4).
    const auto check = [&](int byte, unsigned count) {
        const unsigned first = four ? unsigned(byte) >> 4 : unsigned(byte), second = four ? byte & 15 : first;
        const unsigned bad = first >= header.colours ? first : second >= header.colours && count > 1 ? second : 256;
        if (bad < 256)
            reason = IndexPast(int(bad), header);
        return bad == 256;
    };
    while (row < header.height) {
        const int count = bytes.Next(), value = bytes.Next();
        if (count == EOF || value == EOF)
            return whole() ? Verdict::kSound : cut("before its end-of-bitmap code");
        if (count > 0) {
            if (!check(value, unsigned(count)))
                return Verdict::kDamaged;
            column += unsigned(count);
        } else if (value == 0) {
            ++row;
            column = 0;
        } else if (value == 1) {
            return whole() ? Verdict::kSound : cut("where its end-of-bitmap code comes before its last pixel");
        } else if (value == 2) {
            const int right = bytes.Next(), up = bytes.Next();
            if (right == EOF || up == EOF)
                return cut("inside a move");
            column += unsigned(right);
            row += unsigned(up);
        } else {
            const unsigned pixels = unsigned(value), stored = four ? (pixels + 1) / 2 : pixels;
            for (unsigned i = 0; i < stored + stored % 2; ++i) {
                const int byte = bytes.Next();
                if (byte == EOF)
                    return cut("inside literal pixels");
                if (i < stored && !check(byte, four && i * 2 + 1 == pixels ? 1 : 2))
                    return Verdict::kDamaged;
            }
            column += pixels;
        }
    }
    return Verdict::kSound;
}

} // namespace

Verdict Walk(FILE* file, std::string& reason)
{
    Header header;
    uint32_t pixelsAt = 0;
    if (!ReadHeader(file, header, pixelsAt))
        return Verdict::kNotBmp;
    const bool rle = (header.compression == kRle8 && header.bits == 8) || (header.compression == kRle4 && header.bits == 4);
    if (header.bits == 0 || header.bits > 8 || (header.compression != 0 && !rle) || header.width == 0 ||
        pixelsAt > 0x7FFFFFFFu || fseek(file, long(pixelsAt), SEEK_SET) != 0)
        return Verdict::kSound;  // no indexed pixels this walk reads: the decoder's own checks
    rules::ByteReader bytes(file);
    return rle ? WalkRle(bytes, header, reason) : WalkRows(bytes, header, reason);
}

} // namespace tarnvik::bmp
