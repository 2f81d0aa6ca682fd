// The structure walks both commands run before a decoder sees a file: a PNG's chunks (CRCs,
// lengths against the budget, cut short, no IEND), a GIF's screen, first frame and colours, and
// the sizes a TIFF's tags claim, and the chain of a TIFF's directories.
#include <stdio.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <zlib.h>

#include "rules/gif_structure.h"
#include "rules/png_structure.h"
#include "rules/tiff_directories.h"
#include "rules/tiff_tag_sizes.h"

namespace {

namespace png = tarnvik::png;
namespace gif = tarnvik::gif;

// Lays a number out most significant byte first, as PNG stores its lengths, sizes and CRCs: 24
// becomes the bytes 0, 0, 0, 24. The braces build the string from four chars, so zero bytes are
// kept and the result is four bytes long.
std::string BigEndian32(uint32_t value)
{
    return {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
}

// Builds a well-formed chunk: length, type, data, CRC. Tests that need a damaged one either change
// a byte afterwards or write the length and type by hand.
std::string Chunk(const std::string& type, const std::string& data)
{
    // The CRC covers the type and the data but not the length, while the length counts the data
    // alone; that is why the two are joined here and the size is taken from `data`.
    const std::string body = type + data;
    return BigEndian32(uint32_t(data.size())) + body +
           BigEndian32(uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()))));
}

const std::string kSignature("\x89PNG\r\n\x1a\n", 8);
// The last five bytes are bit depth 8, colour type 2 (RGB), then compression, filter and
// interlace, all 0. The literal holds zero bytes, so its length is given. With 13 bytes of data
// the chunk takes 25 bytes, so whatever follows signature and header starts at 8 + 25 = 33, the
// position the expected messages name.
const std::string kHeader = Chunk("IHDR", BigEndian32(24) + BigEndian32(16) + std::string("\x08\x02\0\0\0", 5));
const std::string kEnd = Chunk("IEND", "");
// Three 16-bit samples, high byte first: 10, 200 and 258. The length has to be given because the
// literal starts with a zero byte.
const std::string kRgbTransparency = Chunk("tRNS", std::string("\0\x0a\0\xc8\x01\x02", 6));

// `bytes` as a file, walked with `budget`.
png::Verdict WalkBytes(const std::string& bytes, uint64_t budget, png::Structure& structure, std::string& reason)
{
    // A temporary file that goes away when it is closed, so the cases leave nothing on disk. The
    // rewind is needed both to start the walk at the signature and because a stream must be
    // repositioned between writing and reading.
    FILE* file = tmpfile();
    fwrite(bytes.data(), 1, bytes.size(), file);
    rewind(file);
    const png::Verdict verdict = png::Walk(file, budget, structure, reason);
    fclose(file);
    return verdict;
}

// Each row is a whole file with the budget it is walked under, the verdict, and a part of the
// reason that must appear.
TEST(PngStructure, EachKindOfDamageHasItsVerdictAndLine)
{
    std::string badCrc = kSignature + kHeader + Chunk("IDAT", "pixels") + kEnd;
    // Skips the chunk's length and type (8 bytes) and its data "pixels" (6) to reach the first CRC
    // byte, at 33 + 14 = 47. One flipped bit there leaves the data and the length as they were, so
    // only the CRC check can object.
    badCrc[kSignature.size() + kHeader.size() + 8 + 6] ^= 1;  // the IDAT chunk's CRC
    // A chunk that claims 1000000000 bytes but has three. Under a budget of 100 MB the claim alone
    // is refused, as 954 MB; under 1 << 30 (1073741824) the claim fits, and the walk goes on to
    // find that the file ends too soon.
    const std::string claims = kSignature + kHeader + BigEndian32(1000000000) + "tEXtkey";
    const struct {
        const char* what;
        std::string bytes;
        uint64_t budget;
        png::Verdict verdict;
        const char* reason;
    } cases[] = {
        {"sound", kSignature + kHeader + Chunk("tEXt", "key\0value") + Chunk("IDAT", "pixels") + kEnd, 1 << 20,
         png::Verdict::kSound, ""},
        {"not a PNG", "GIF89a and more", 1 << 20, png::Verdict::kNotPng, ""},
        {"bad CRC", badCrc, 1 << 20, png::Verdict::kDamaged, "its IDAT chunk at byte 33 fails its CRC check"},
        {"a chunk past the budget", claims, 100 << 20, png::Verdict::kOverBudget,
         "its tEXt chunk of 954 MB would be held at once, past the memory budget of 100 MB"},
        {"the same chunk within the budget, cut short", claims, uint64_t(1) << 30, png::Verdict::kDamaged,
         "the file ends inside its tEXt chunk at byte 33"},
        {"image data is streamed, never refused for its length", kSignature + kHeader + BigEndian32(1 << 30) + "IDAT",
         1 << 20, png::Verdict::kDamaged, "the file ends inside its IDAT chunk"},
        {"no IEND", kSignature + kHeader + Chunk("IDAT", "pixels"), 1 << 20, png::Verdict::kDamaged,
         "the file ends before its IEND chunk"},
        {"header chunk not first", kSignature + Chunk("IDAT", "pixels") + kEnd, 1 << 20, png::Verdict::kDamaged,
         "its first chunk is IDAT"},
        {"a length past PNG's limit", kSignature + kHeader + BigEndian32(0x80000000u) + "tEXt", 1 << 20,
         png::Verdict::kDamaged, "past PNG's limit"},
        {"no chunk type", kSignature + kHeader + BigEndian32(0) + std::string("\0\0\0\0", 4), 1 << 20,
         png::Verdict::kDamaged, "no chunk type at byte 33"},
        // An RGB image's transparent colour before its suggested palette: libpng refuses the file,
        // and Wine's decoder reads its rows with the wrong pixel size.
        {"tRNS before PLTE", kSignature + kHeader + kRgbTransparency + Chunk("PLTE", "abc") + Chunk("IDAT", "pixels") + kEnd,
         1 << 20, png::Verdict::kDamaged, "its tRNS chunk at byte 33 comes before its PLTE chunk"},
        {"tRNS after PLTE", kSignature + kHeader + Chunk("PLTE", "abc") + kRgbTransparency + Chunk("IDAT", "pixels") + kEnd,
         1 << 20, png::Verdict::kSound, ""},
    };
    for (const auto& c : cases) {
        png::Structure structure;
        std::string reason;
        EXPECT_EQ(WalkBytes(c.bytes, c.budget, structure, reason), c.verdict) << c.what;
        // The expected text is looked for anywhere in the reason, so a row can give just the
        // fragment that matters to it.
        EXPECT_NE(reason.find(c.reason), std::string::npos) << c.what << ": " << reason;
    }
}

// `text` deflated, as a zTXt or compressed iTXt chunk holds it.
std::string Deflated(const std::string& text)
{
    // `size` goes in as the room available and comes back as the bytes used. compressBound gives
    // the worst case, so the buffer cannot be too small for the deflated text.
    uLongf size = compressBound(uLong(text.size()));
    std::string out(size, '\0');
    EXPECT_EQ(compress(reinterpret_cast<Bytef*>(&out[0]), &size, reinterpret_cast<const Bytef*>(text.data()),
                       uLong(text.size())), Z_OK);
    // Cuts off the unused end of the buffer; left in place, those zero bytes would become part of
    // the chunk's data.
    out.resize(size);
    return out;
}

// Compressed text is inflated as it streams past and refused once it passes the budget (a few
// kilobytes of zTXt would make the decoder hold gigabytes); short text, text stored as it is, and
// text that the budget holds pass.
TEST(PngStructure, CompressedTextPastTheBudgetIsRefused)
{
    // The size lies between the two budgets used below, 2 MB and 4 MB, so the same deflated stream
    // is refused under one and passes under the other.
    const std::string zeros(3 << 20, '\0');  // 3 MB inflated, about 3 KB deflated
    const std::string z = Deflated(zeros);
    // What precedes the text in an iTXt chunk: keyword, a zero byte, compression flag 1, method 0,
    // language "en" and translated keyword "Key", each of these last two ended by a zero byte. The
    // row for text stored as it is has the flag at 0 and the same stream behind it, so the flag
    // decides whether it is inflated.
    const std::string international = std::string("key\0\x01\0en\0", 9) + std::string("Key\0", 4);
    const struct {
        const char* what;
        std::string chunk;
        uint64_t budget;
        png::Verdict verdict;
    } cases[] = {
        {"zTXt past", Chunk("zTXt", std::string("Comment\0\0", 9) + z), 2 << 20, png::Verdict::kOverBudget},
        {"zTXt within", Chunk("zTXt", std::string("Comment\0\0", 9) + z), 4 << 20, png::Verdict::kSound},
        {"compressed iTXt past", Chunk("iTXt", international + z), 2 << 20, png::Verdict::kOverBudget},
        {"iTXt stored as it is", Chunk("iTXt", std::string("key\0\0\0en\0Key\0", 13) + z), 2 << 20,
         png::Verdict::kSound},
        {"tEXt is never inflated", Chunk("tEXt", std::string("key\0", 4) + z), 2 << 20, png::Verdict::kSound},
        {"zTXt of bad data: the decoder's to report", Chunk("zTXt", std::string("key\0\0", 5) + "not zlib at all"),
         1 << 20, png::Verdict::kSound},
    };
    for (const auto& c : cases) {
        png::Structure structure;
        std::string reason;
        EXPECT_EQ(WalkBytes(kSignature + kHeader + c.chunk + Chunk("IDAT", "pixels") + kEnd, c.budget, structure, reason),
                  c.verdict)
            << c.what << ": " << reason;
        // The message names 2 MB because every row expected to be over budget uses 2 << 20; a new
        // one with another budget needs its own figure here.
        if (c.verdict == png::Verdict::kOverBudget)
            EXPECT_NE(reason.find("text inflates to more than the memory budget of 2 MB"), std::string::npos)
                << c.what << ": " << reason;
    }
}

TEST(PngStructure, ReadsTheHeaderAndATransparentColour)
{
    png::Structure structure;
    std::string reason;
    // There is no IDAT chunk in this file, and the walk is still expected to call it sound: it
    // does not ask for image data.
    const std::string bytes = kSignature + kHeader + Chunk("tRNS", std::string("\0\x0a\0\xc8\x01\x02", 6)) + kEnd;
    ASSERT_EQ(WalkBytes(bytes, 1 << 20, structure, reason), png::Verdict::kSound) << reason;
    EXPECT_EQ(structure.width, 24u);
    EXPECT_EQ(structure.height, 16u);
    EXPECT_EQ(structure.bitDepth, 8);
    EXPECT_EQ(structure.colourType, 2);
    EXPECT_TRUE(structure.transparentColour);
    EXPECT_EQ(structure.transparent[0], 10);
    EXPECT_EQ(structure.transparent[1], 200);
    // 258 is 0x0102, the one sample here whose high byte is not zero, so a reader that took only
    // the low byte would give 2 and fail.
    EXPECT_EQ(structure.transparent[2], 258);
}

TEST(GifStructure, FindsTheFirstFrameBehindExtensionsAndItsColourTables)
{
    // Width and height are 16-bit, low byte first, so 0x20 0x00 is 32. The screen's flags,
    // background and aspect bytes are left to each case, since the flags say whether a global
    // table follows.
    const std::string screen = std::string("GIF89a") + std::string("\x20\0\x20\0", 4);
    // A graphic control extension: introducer, label, a block of four bytes and the zero that ends
    // it. The reader has to step over it by its block lengths to reach the frame.
    const std::string extension("\x21\xf9\x04\0\x0a\0\0\0", 8);
    // The frame's separator, then left 8, top 4, width 16 and height 16, and last the flags byte,
    // which the local table case replaces with 0x80.
    const std::string frame("\x2c\x08\0\x04\0\x10\0\x10\0\0", 10);
    // Flag 0x80 announces a table, and its low bits at 0 mean two colours, hence the 6 bytes the
    // global case puts before the extension. The local case ends right after its flags, so the
    // reader must go by the flag and not need the table itself.
    const struct {
        const char* what;
        std::string bytes;
        bool read, colours;
    } cases[] = {
        {"a global table", screen + std::string("\x80\0\0", 3) + std::string(6, '\0') + extension + frame + "\x02",
         true, true},
        {"a local table only", screen + std::string("\0\0\0", 3) + extension + frame.substr(0, 9) + "\x80", true, true},
        {"no table", screen + std::string("\0\0\0", 3) + extension + frame, true, false},
        {"cut short in an extension", screen + std::string("\0\0\0", 3) + extension.substr(0, 5), false, false},
        {"not a GIF", "\x89PNG\r\n\x1a\n and more", false, false},
    };
    for (const auto& c : cases) {
        FILE* file = tmpfile();
        fwrite(c.bytes.data(), 1, c.bytes.size(), file);
        rewind(file);
        gif::Structure structure;
        EXPECT_EQ(gif::Read(file, structure), c.read) << c.what;
        fclose(file);
        // After a failed read the structure's fields are not checked. The file is closed before
        // this, so skipping ahead leaks nothing.
        if (!c.read)
            continue;
        EXPECT_EQ(structure.colourTable, c.colours) << c.what;
        EXPECT_EQ(structure.screenWidth, 32u) << c.what;
        EXPECT_EQ(structure.left, 8u) << c.what;
        EXPECT_EQ(structure.top, 4u) << c.what;
        EXPECT_EQ(structure.width, 16u) << c.what;
        EXPECT_EQ(structure.height, 16u) << c.what;
    }
}

// A TIFF of one directory entry, tag 270 (ASCII) of `count` bytes at `offset`, in either byte
// order, padded to `size` bytes.
std::string TiffWithTag(bool bigEndian, uint32_t count, uint32_t offset, size_t size)
{
    // Byte i comes from the top down for big-endian and from the bottom up for little-endian: 270
    // (0x010E) in two bytes is 01 0E or 0E 01.
    const auto number = [&](uint64_t value, int bytes) {
        std::string out;
        for (int i = 0; i < bytes; ++i)
            out += char(value >> (8 * (bigEndian ? bytes - 1 - i : i)));
        return out;
    };
    // Header, a directory at byte 8 with one entry, and a next-directory link of 0 come to 26
    // bytes, so the tag data the tests place at 30 lies in the padding. `size` must be at least
    // 26, or the resize below would cut the directory.
    std::string file = std::string(bigEndian ? "MM\0*" : "II*\0", 4) + number(8, 4) + number(1, 2) + number(270, 2) +
                       number(2, 2) + number(count, 4) + number(offset, 4) + number(0, 4);
    file.resize(size, 'x');
    return file;
}

TEST(TiffTagSizes, ATagMustLieWithinTheFileAndTheBudget)
{
    // Each refusal has one possible cause. 171 bytes at 30 end at 201, one past a file of 200; the
    // billion-byte claim gets a budget of 1 << 40, so only the file's end can stop it; 3 MB lies
    // inside its 4 MB file, so only the budget can. Four bytes fit in the entry itself, so there
    // the offset field is data and its huge value must not be taken as a position.
    const struct {
        const char* what;
        std::string bytes;
        uint64_t budget;
        bool fits;
        const char* reason;
    } cases[] = {
        {"within the file", TiffWithTag(false, 100, 30, 200), 1 << 20, true, ""},
        {"big-endian, within the file", TiffWithTag(true, 100, 30, 200), 1 << 20, true, ""},
        {"held in the entry", TiffWithTag(false, 4, 0xFFFFFFF0u, 200), 1 << 20, true, ""},
        {"past the end", TiffWithTag(false, 1000000000, 30, 200), uint64_t(1) << 40, false,
         "its TIFF tag 270 claims 1000000000 bytes, past the end of the file"},
        {"big-endian, past the end", TiffWithTag(true, 171, 30, 200), 1 << 20, false, "claims 171 bytes"},
        {"past the budget", TiffWithTag(false, 3 << 20, 30, 4 << 20), 1 << 20, false,
         "its TIFF tag 270 of 3 MB would be held at once, past the memory budget of 1 MB"},
        {"not a TIFF", "GIF89a and more", 1 << 20, true, ""},
    };
    for (const auto& c : cases) {
        FILE* file = tmpfile();
        fwrite(c.bytes.data(), 1, c.bytes.size(), file);
        rewind(file);
        std::string reason;
        EXPECT_EQ(tarnvik::tiff::TagsFit(file, c.bytes.size(), c.budget, reason), c.fits) << c.what;
        EXPECT_NE(reason.find(c.reason), std::string::npos) << c.what << ": " << reason;
        fclose(file);
    }
}

// A TIFF (classic or BigTIFF, either byte order) of one directory for each of `next`, laid out
// in order, each linking to the directory `next` names (-1: the end, -2: past the end of the
// file); the first holds `tileWidth` x `tileHeight` tile tags when they are not 0.
std::string ChainedTiff(bool bigEndian, bool bigTiff, const std::vector<int>& next, uint32_t tileWidth = 0,
                        uint32_t tileHeight = 0)
{
    const auto number = [&](uint64_t value, int bytes) {
        std::string out;
        for (int i = 0; i < bytes; ++i)
            out += char(value >> (8 * (bigEndian ? bytes - 1 - i : i)));
        return out;
    };
    // An entry is tag, type, count and value: 2 + 2 + 4 + 4 = 12 bytes in a classic TIFF, 2 + 2 +
    // 8 + 8 = 20 in BigTIFF.
    const int countBytes = bigTiff ? 8 : 2, entryBytes = bigTiff ? 20 : 12, offsetBytes = bigTiff ? 8 : 4;
    const auto entry = [&](unsigned tag, uint32_t value) {
        return number(tag, 2) + number(4, 2) + number(1, bigTiff ? 8 : 4) + number(value, bigTiff ? 8 : 4);
    };
    const uint64_t headerBytes = bigTiff ? 16 : 8;
    // Positions are worked out before anything is written, because a directory may link to a later
    // one. Classic directories of one entry take 2 + 12 + 4 = 18 bytes and so start at 8, 26, 44;
    // with tile tags the first takes 42 and the second starts at 50.
    std::vector<uint64_t> at;
    uint64_t place = headerBytes;
    for (size_t i = 0; i < next.size(); ++i) {
        at.push_back(place);
        const int entries = i == 0 && tileWidth != 0 ? 3 : 1;
        place += countBytes + entries * entryBytes + offsetBytes;
    }
    // Version 42 is classic and 43 is BigTIFF, which adds its offset size (8) and a zero before
    // the first directory's position. `next` must not be empty, as at[0] is read here.
    std::string file = std::string(bigEndian ? "MM" : "II", 2) + number(bigTiff ? 43 : 42, 2);
    file += bigTiff ? number(8, 2) + number(0, 2) + number(at[0], 8) : number(at[0], 4);
    for (size_t i = 0; i < next.size(); ++i) {
        // This must match the entry count chosen in the first pass, or the links would point into
        // the middle of directories. The tags are written in ascending order, as TIFF asks.
        const bool tiled = i == 0 && tileWidth != 0;
        file += number(tiled ? 3 : 1, countBytes) + entry(256, 1);
        if (tiled)
            file += entry(322, tileWidth) + entry(323, tileHeight);
        // A link of 0 ends the chain. `place` is by now the length of the whole file, so `place` +
        // 1000 is past its end.
        file += number(next[i] == -1 ? 0 : next[i] == -2 ? place + 1000 : at[size_t(next[i])], offsetBytes);
    }
    return file;
}

// `count` is how many different directories were reached, and `more` says that the walk stopped at
// the limit with the chain still going on. {1, 2, 3, 1} visits 0, 1, 2, 3 and comes back to 1, so
// it counts 4; the loop of ten under a limit of 7 counts 7 and reports more. A header whose first
// directory would start at the file's end is still a TIFF, with a count of 0.
TEST(TiffDirectories, TheChainIsCountedOnceThroughLoopsAndToItsEnd)
{
    const std::vector<int> five = {1, 2, 3, 4, -1};
    const struct {
        const char* what;
        std::string bytes;
        uint64_t limit;
        bool tiff;
        uint64_t count;
        bool more;
    } cases[] = {
        {"one directory", ChainedTiff(false, false, {-1}), 100, true, 1, false},
        {"a chain of five", ChainedTiff(false, false, five), 100, true, 5, false},
        {"big-endian", ChainedTiff(true, false, five), 100, true, 5, false},
        {"BigTIFF", ChainedTiff(false, true, five), 100, true, 5, false},
        {"big-endian BigTIFF", ChainedTiff(true, true, five), 100, true, 5, false},
        {"backwards", ChainedTiff(false, false, {-1, 0, 1}), 100, true, 1, false},  // the header names the first
        {"a directory that names itself", ChainedTiff(false, false, {0}), 100, true, 1, false},
        {"a loop back to the second", ChainedTiff(false, false, {1, 2, 3, 1}), 100, true, 4, false},
        {"a loop back to the first", ChainedTiff(false, false, {1, 2, 0}), 100, true, 3, false},
        {"a long loop", ChainedTiff(false, false, {1, 2, 3, 4, 5, 6, 7, 8, 9, 2}), 100, true, 10, false},
        {"a next directory past the end", ChainedTiff(false, false, {1, -2}), 100, true, 2, false},
        {"stopped at the limit", ChainedTiff(false, false, five), 3, true, 3, true},
        {"a loop stopped at the limit", ChainedTiff(false, false, {1, 2, 3, 4, 5, 6, 7, 8, 9, 2}), 7, true, 7, true},
        {"not a TIFF", "GIF89a and more", 100, false, 0, false},
        {"a TIFF header alone", std::string("II*\0\x08\0\0\0", 8), 100, true, 0, false},
    };
    for (const auto& c : cases) {
        tarnvik::tiff::Directories found;
        const auto read =
            tarnvik::tiff::ReadFromMemory(reinterpret_cast<const unsigned char*>(c.bytes.data()), c.bytes.size());
        EXPECT_EQ(tarnvik::tiff::WalkDirectories(read, c.limit, found), c.tiff) << c.what;
        EXPECT_EQ(found.count, c.count) << c.what;
        EXPECT_EQ(found.more, c.more) << c.what;
    }
}

TEST(TiffDirectories, TheFirstDirectorysTileAndTheBudgetFromAFile)
{
    const std::string tiled = ChainedTiff(true, false, {1, 2, -1}, 256, 128);
    FILE* file = tmpfile();
    // The position is left at the end of what was written and is not reset between the two walks
    // below, so the test relies on ReadFromFile's reader to find its own place.
    fwrite(tiled.data(), 1, tiled.size(), file);
    tarnvik::tiff::Directories found;
    std::string reason;
    // A budget for exactly three directories admits three, and one for two refuses the same file,
    // which pins the limit as inclusive.
    EXPECT_TRUE(tarnvik::tiff::DirectoriesWithinBudget(tarnvik::tiff::ReadFromFile(file),
                                                       3 * tarnvik::tiff::kBytesPerCountedDirectory, found, reason));
    EXPECT_EQ(found.count, 3u);
    EXPECT_EQ(found.tileWidth, 256u);
    EXPECT_EQ(found.tileHeight, 128u);
    EXPECT_FALSE(tarnvik::tiff::DirectoriesWithinBudget(
        tarnvik::tiff::ReadFromFile(file), 2 * tarnvik::tiff::kBytesPerCountedDirectory, found, reason));
    EXPECT_NE(reason.find("count of 3 TIFF directories"), std::string::npos) << reason;
    fclose(file);
    // `found` still holds the 256 x 128 tile of the file before, so a tile width of 0 afterwards
    // shows that the walk clears old results as well as that this image has no tile tags.
    const std::string strips = ChainedTiff(false, true, {-1});
    EXPECT_TRUE(tarnvik::tiff::WalkDirectories(
        tarnvik::tiff::ReadFromMemory(reinterpret_cast<const unsigned char*>(strips.data()), strips.size()), 10, found));
    EXPECT_EQ(found.tileWidth, 0u);
    EXPECT_EQ(found.count, 1u);
}

} // namespace
