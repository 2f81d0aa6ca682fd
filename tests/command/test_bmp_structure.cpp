// The BMP walk both commands run before a decoder sees a file: indexed pixels as rows, RLE8 and
// RLE4 codes, each index against the palette the file holds.
#include <stdio.h>

#include <string>

#include <gtest/gtest.h>

#include "rules/bmp_structure.h"

namespace {

namespace bmp = tarnvik::bmp;

// Gives the lowest byte first: LittleEndian(258, 2) is the bytes 2, 1. Higher bits that don't fit
// are dropped, and `bytes` must not go past 8, since a shift by 64 bits or more is undefined.
std::string LittleEndian(uint64_t value, int bytes)
{
    std::string out;
    for (int i = 0; i < bytes; ++i)
        out += char(value >> (8 * i));
    return out;
}

// A BMP `width` x 2 of `bits` a pixel: an info header of `infoSize` bytes (12 is OS/2's, with
// 3-byte palette entries), `entries` palette entries, `used` colours declared, then `pixels`.
std::string Bmp(uint32_t infoSize, int width, int bits, uint32_t compression, uint32_t used, int entries,
                const std::string& pixels)
{
    // The 14 is the length of the file header. With a 40-byte info header and 4 entries, the
    // pixels start at 14 + 40 + 16 = 70; with OS/2's header and 4 entries, at 14 + 12 + 12 = 38.
    const uint32_t entryBytes = infoSize == 12 ? 3 : 4, pixelsAt = 14 + infoSize + entryBytes * uint32_t(entries);
    std::string info = LittleEndian(infoSize, 4);
    // The 12-byte header has 2-byte sizes and no field for compression or colours used, so those
    // two arguments have no effect here. The other branch always writes 40 bytes, so `infoSize`
    // must be 12 or 40 for the offsets to hold.
    if (infoSize == 12) {
        info += LittleEndian(uint32_t(width), 2) + LittleEndian(2, 2) + LittleEndian(1, 2) + LittleEndian(uint32_t(bits), 2);
    } else {
        info += LittleEndian(uint32_t(width), 4) + LittleEndian(2, 4) + LittleEndian(1, 2) + LittleEndian(uint32_t(bits), 2) +
                LittleEndian(compression, 4) + LittleEndian(pixels.size(), 4) + LittleEndian(2835, 4) +
                LittleEndian(2835, 4) + LittleEndian(used, 4) + LittleEndian(0, 4);
    }
    // All entries have the same bytes, since the cases vary how many entries there are and not
    // their colours.
    const std::string palette(entryBytes * size_t(entries), '\x40');
    const std::string head = "BM" + LittleEndian(pixelsAt + pixels.size(), 4) + LittleEndian(0, 4) + LittleEndian(pixelsAt, 4);
    return head + info + palette + pixels;
}

// Leaves the walk's explanation in `reason`. The bytes are written by count, so zero bytes inside
// them are kept, and the temporary file is gone once it is closed.
bmp::Verdict WalkBytes(const std::string& bytes, std::string& reason)
{
    FILE* file = tmpfile();
    fwrite(bytes.data(), 1, bytes.size(), file);
    // Writing leaves the position at the end of the file; without this the walk would start there
    // and find nothing.
    rewind(file);
    const bmp::Verdict verdict = bmp::Walk(file, reason);
    fclose(file);
    return verdict;
}

// Builds the string value by value because these data are full of zeros, and a string made from a
// plain literal would stop at the first one.
std::string Bytes(std::initializer_list<int> values)
{
    std::string out;
    for (int value : values)
        out += char(value);
    return out;
}

TEST(BmpStructure, IndexedPixelsAndRleCodesAreWalkedAgainstThePalette)
{
    // In RLE data a pair is a count and a value. After a zero byte, 0 ends the row, 1 ends the
    // bitmap, 2 is a move followed by its two distances, and 3 or more is a count of literal
    // pixels, padded to an even number of bytes. So 2, 1, 0, 2, 2, 0 is two pixels of index 1 and
    // then a move of two to the right, which completes a row of 4.
    const int kEol = 0, kEob = 1;  // after a zero byte
    // The highest index is 3, so a palette of 4 holds these rows and one of 3 does not. The first
    // 6 bytes are all of row 0 and half of row 1.
    const std::string rows8 = Bytes({0, 1, 2, 3, 3, 2, 1, 0});  // 4 x 2, rows of 4 bytes
    // Rows are padded to 4 bytes, so three 4-bit pixels take 0x12, 0x3F, 0, 0: indexes 1, 2, 3 and
    // a spare nibble F. An RLE4 run alternates the two nibbles of its value, high one first: 1,
    // 0x1F draws only index 1, while 2, 0x1F draws 1 and then 15, which is past a palette of 4.
    const struct {
        const char* what;
        std::string bytes;
        bmp::Verdict verdict;
        const char* reason;
    } cases[] = {
        {"8-bit rows within the palette", Bmp(40, 4, 8, 0, 4, 4, rows8), bmp::Verdict::kSound, ""},
        {"an index past the palette", Bmp(40, 4, 8, 0, 4, 4, Bytes({0, 1, 2, 3, 3, 4, 1, 0})), bmp::Verdict::kDamaged,
         "a pixel has index 4, past its palette of 4 colours"},
        {"the palette the file holds, shorter than declared", Bmp(40, 4, 8, 0, 0, 3, rows8), bmp::Verdict::kDamaged,
         "has index 3, past its palette of 3 colours"},
        {"rows cut short", Bmp(40, 4, 8, 0, 4, 4, rows8.substr(0, 6)), bmp::Verdict::kDamaged,
         "its pixels end in row 1 of 2"},
        {"4-bit rows: the padding nibble is no pixel", Bmp(40, 3, 4, 0, 4, 4, Bytes({0x12, 0x3F, 0, 0, 0x01, 0x2F, 0, 0})),
         bmp::Verdict::kSound, ""},
        {"4-bit rows: the last pixel past the palette", Bmp(40, 3, 4, 0, 4, 4, Bytes({0x12, 0x50, 0, 0, 0, 0, 0, 0})),
         bmp::Verdict::kDamaged, "a pixel has index 5"},
        {"1-bit rows", Bmp(40, 4, 1, 0, 2, 2, Bytes({0xF0, 0, 0, 0, 0xA0, 0, 0, 0})), bmp::Verdict::kSound, ""},
        {"OS/2, a short palette that the pixels keep within", Bmp(12, 4, 8, 0, 0, 4, rows8), bmp::Verdict::kSound, ""},
        {"OS/2, a short palette that the pixels go past", Bmp(12, 4, 8, 0, 0, 4, Bytes({0, 1, 2, 3, 9, 2, 1, 0})),
         bmp::Verdict::kDamaged, "has index 9, past its palette of 4 colours"},
        {"RLE8: runs, literal pixels, a move, to the end code",
         Bmp(40, 4, 8, 1, 4, 4, Bytes({2, 1, 0, 2, 2, 0, 0, kEol, 0, 3, 1, 2, 3, 0, 1, 3, 0, kEob})),
         bmp::Verdict::kSound, ""},
        {"RLE8: every row ended, no end code", Bmp(40, 4, 8, 1, 4, 4, Bytes({4, 1, 0, kEol, 4, 2, 0, kEol})),
         bmp::Verdict::kSound, ""},
        {"RLE8: the last row, then the end code", Bmp(40, 4, 8, 1, 4, 4, Bytes({4, 1, 0, kEol, 4, 2, 0, kEob})),
         bmp::Verdict::kSound, ""},
        {"RLE8: the last row, and the data ends", Bmp(40, 4, 8, 1, 4, 4, Bytes({4, 1, 0, kEol, 4, 2})),
         bmp::Verdict::kSound, ""},
        {"RLE8: cut in the last row", Bmp(40, 4, 8, 1, 4, 4, Bytes({4, 1, 0, kEol, 3, 2})), bmp::Verdict::kDamaged,
         "its RLE data ends in row 1 of 2, before its end-of-bitmap code"},
        {"RLE8: cut after the first row", Bmp(40, 4, 8, 1, 4, 4, Bytes({4, 1, 0, kEol})), bmp::Verdict::kDamaged,
         "its RLE data ends in row 1 of 2, before its end-of-bitmap code"},
        {"RLE8: the end code before the last row", Bmp(40, 4, 8, 1, 4, 4, Bytes({4, 1, 0, kEol, 0, kEob})),
         bmp::Verdict::kDamaged, "ends in row 1 of 2, where its end-of-bitmap code comes before its last pixel"},
        {"RLE8: cut inside literal pixels", Bmp(40, 4, 8, 1, 4, 4, Bytes({0, 4, 1, 2})), bmp::Verdict::kDamaged,
         "its RLE data ends in row 0 of 2, inside literal pixels"},
        {"RLE8: cut inside a move", Bmp(40, 4, 8, 1, 4, 4, Bytes({0, 2, 1})), bmp::Verdict::kDamaged,
         "its RLE data ends in row 0 of 2, inside a move"},
        {"RLE8: a run past the palette", Bmp(40, 4, 8, 1, 4, 4, Bytes({4, 7, 0, kEob})), bmp::Verdict::kDamaged,
         "has index 7, past its palette of 4 colours"},
        {"RLE8: literal pixels past the palette", Bmp(40, 4, 8, 1, 4, 4, Bytes({0, 3, 1, 5, 1, 0, 0, kEob})),
         bmp::Verdict::kDamaged, "has index 5"},
        {"RLE8: a move past the last row ends it", Bmp(40, 4, 8, 1, 4, 4, Bytes({4, 1, 0, 2, 0, 5})),
         bmp::Verdict::kSound, ""},
        {"RLE4: two indexes a byte, to the end code", Bmp(40, 4, 4, 2, 4, 4, Bytes({4, 0x12, 0, kEol, 0, 4, 0x30, 0x12, 0, kEob})),
         bmp::Verdict::kSound, ""},
        {"RLE4: a run of one uses one index", Bmp(40, 4, 4, 2, 4, 4, Bytes({1, 0x1F, 3, 0x22, 0, kEol, 4, 0x11, 0, kEob})), bmp::Verdict::kSound, ""},
        {"RLE4: a run's second index past the palette", Bmp(40, 4, 4, 2, 4, 4, Bytes({2, 0x1F, 0, kEob})),
         bmp::Verdict::kDamaged, "has index 15"},
        {"RLE4: cut short", Bmp(40, 4, 4, 2, 4, 4, Bytes({4, 0x12, 0})), bmp::Verdict::kDamaged,
         "its RLE data ends in row 0 of 2"},
        {"24-bit: nothing indexed", Bmp(40, 4, 24, 0, 0, 0, std::string(24, '\0')), bmp::Verdict::kSound, ""},
        {"not a BMP", "GIF89a and more", bmp::Verdict::kNotBmp, ""},
    };
    for (const auto& c : cases) {
        // Declared inside the loop so that one case's text can't satisfy the next.
        std::string reason;
        EXPECT_EQ(WalkBytes(c.bytes, reason), c.verdict) << c.what << ": " << reason;
        // The expected text need only be a part of the reason. An empty one is found in any
        // string, so for the cases that list "" the verdict alone decides.
        EXPECT_NE(reason.find(c.reason), std::string::npos) << c.what << ": " << reason;
    }
}

} // namespace
