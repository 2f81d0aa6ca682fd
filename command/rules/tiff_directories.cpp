// A directory is its entry count, its entries and the offset of the next; a chain that comes
// back to a directory is caught with Brent's cycle search, which keeps no list of offsets.
#include "rules/tiff_directories.h"

#include <limits.h>
#include <string.h>

#include "rules/memory_budget.h"

namespace tarnvik::tiff {
namespace {

struct Layout {
    bool big = false;  // big-endian
    bool bigTiff = false;
    size_t countBytes() const { return bigTiff ? 8 : 2; }
    size_t entryBytes() const { return bigTiff ? 20 : 12; }
    size_t offsetBytes() const { return bigTiff ? 8 : 4; }
    uint64_t Number(const unsigned char* bytes, size_t count) const
    {
        uint64_t value = 0;
        for (size_t i = 0; i < count; ++i)
            value |= uint64_t(bytes[big ? count - 1 - i : i]) << (8 * i);
        return value;
    }
};

// Whether the directory at `at` lies wholly in the file.
bool Whole(const ReadAt& read, const Layout& layout, uint64_t at)
{
    unsigned char bytes[8];
    if (at == 0 || !read(at, layout.countBytes(), bytes))
        return false;
    const uint64_t entries = layout.Number(bytes, layout.countBytes());
    if (entries > (UINT64_MAX - at) / layout.entryBytes() / 2)
        return false;
    return read(at + layout.countBytes() + entries * layout.entryBytes(), layout.offsetBytes(), bytes);
}

// The offset of the directory after the one at `at` (which is whole); 0 at the chain's end or
// where the next directory is not wholly in the file.
uint64_t Next(const ReadAt& read, const Layout& layout, uint64_t at)
{
    unsigned char bytes[8];
    if (!read(at, layout.countBytes(), bytes))
        return 0;
    const uint64_t entries = layout.Number(bytes, layout.countBytes());
    if (!read(at + layout.countBytes() + entries * layout.entryBytes(), layout.offsetBytes(), bytes))
        return 0;
    const uint64_t next = layout.Number(bytes, layout.offsetBytes());
    return Whole(read, layout, next) ? next : 0;
}

// The first directory's tile tags (322 and 323), as SHORT or LONG values.
void ReadTile(const ReadAt& read, const Layout& layout, uint64_t at, Directories& found)
{
    unsigned char bytes[20];
    if (!read(at, layout.countBytes(), bytes))
        return;
    const uint64_t entries = layout.Number(bytes, layout.countBytes());
    for (uint64_t i = 0; i < entries && i < 4096; ++i) {
        if (!read(at + layout.countBytes() + i * layout.entryBytes(), layout.entryBytes(), bytes))
            return;
        const uint64_t tag = layout.Number(bytes, 2), type = layout.Number(bytes + 2, 2);
        const unsigned char* value = bytes + (layout.bigTiff ? 12 : 8);
        const uint64_t number = type == 3 ? layout.Number(value, 2) : type == 4 ? layout.Number(value, 4) : 0;
        if (tag == 322)
            found.tileWidth = uint32_t(number);
        else if (tag == 323)
            found.tileHeight = uint32_t(number);
    }
    if (found.tileWidth == 0 || found.tileHeight == 0)
        found.tileWidth = found.tileHeight = 0;
}

} // namespace

bool WalkDirectories(const ReadAt& read, uint64_t limit, Directories& found)
{
    found = Directories();
    unsigned char header[16];
    if (!read(0, 8, header))
        return false;
    Layout layout;
    layout.big = memcmp(header, "MM", 2) == 0;
    if (!layout.big && memcmp(header, "II", 2) != 0)
        return false;
    const uint64_t version = layout.Number(header + 2, 2);
    if (version != 42 && version != 43)
        return false;
    layout.bigTiff = version == 43;
    if (layout.bigTiff && !read(8, 8, header + 8))
        return false;
    const uint64_t first = layout.Number(header + (layout.bigTiff ? 8 : 4), layout.offsetBytes());
    if (!Whole(read, layout, first))
        return true;  // no directory at all: the decoder says what is wrong
    ReadTile(read, layout, first, found);
    // Brent: the hare walks the chain; the tortoise waits at each power of two.
    uint64_t tortoise = first, hare = first, power = 1, lambda = 0, steps = 0;
    bool loop = false;
    while (hare != 0 && steps < limit) {
        ++steps;  // the directory at `hare`
        hare = Next(read, layout, hare);
        ++lambda;
        if (hare != 0 && hare == tortoise) {
            loop = true;
            break;
        }
        if (lambda == power) {
            tortoise = hare;
            power *= 2;
            lambda = 0;
        }
    }
    if (!loop) {
        found.count = steps;
        found.more = hare != 0;
        return true;
    }
    // The loop is `lambda` directories long; the directories before it are found by walking
    // two places `lambda` apart until they meet.
    uint64_t behind = first, ahead = first, before = 0;
    for (uint64_t i = 0; i < lambda; ++i)
        ahead = Next(read, layout, ahead);
    while (behind != ahead && before + lambda < limit) {
        behind = Next(read, layout, behind);
        ahead = Next(read, layout, ahead);
        ++before;
    }
    found.more = before + lambda >= limit;
    found.count = found.more ? limit : before + lambda;
    return true;
}

ReadAt ReadFromFile(FILE* file)
{
    return [file](uint64_t offset, size_t bytes, unsigned char* into) {
        // A directory past what fseek reaches is left to the decoder.
        return offset <= uint64_t(LONG_MAX) && fseek(file, long(offset), SEEK_SET) == 0 &&
               fread(into, 1, bytes, file) == bytes;
    };
}

ReadAt ReadFromMemory(const unsigned char* data, uint64_t size)
{
    return [data, size](uint64_t offset, size_t bytes, unsigned char* into) {
        if (offset > size || bytes > size - offset)
            return false;
        memcpy(into, data + offset, bytes);
        return true;
    };
}

bool DirectoriesWithinBudget(const ReadAt& read, uint64_t budgetBytes, Directories& found, std::string& error)
{
    // Walked a little past what is refused, so that the line says how many there are.
    const uint64_t countable = budgetBytes / kBytesPerCountedDirectory;
    if (!WalkDirectories(read, 4 * countable + 1, found) || found.count <= countable)
        return true;
    const std::string count = found.more ? "more than " + std::to_string(4 * countable) : std::to_string(found.count);
    return rules::PieceWithinBudget("count of " + count + " TIFF directories", found.count * kBytesPerCountedDirectory,
                                    budgetBytes, error);
}

} // namespace tarnvik::tiff
