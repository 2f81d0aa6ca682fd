// The first directory's entries read one by one: each tag's type and count give its size, and
// one of more than four bytes must fit between its offset and the end of the file.
#include "rules/tiff_tag_sizes.h"

#include <limits.h>
#include <string.h>

#include "rules/counted.h"
#include "rules/memory_budget.h"

namespace tarnvik::tiff {
namespace {

// Bytes per value of each TIFF field type (0 for types a reader skips).
unsigned TypeSize(unsigned type)
{
    switch (type) {
    case 1: case 2: case 6: case 7: return 1;    // BYTE, ASCII, SBYTE, UNDEFINED
    case 3: case 8: return 2;                    // SHORT, SSHORT
    case 4: case 9: case 11: case 13: return 4;  // LONG, SLONG, FLOAT, IFD
    case 5: case 10: case 12: return 8;          // RATIONAL, SRATIONAL, DOUBLE
    default: return 0;
    }
}

} // namespace

bool TagsFit(FILE* file, uint64_t fileSize, uint64_t budgetBytes, std::string& reason)
{
    unsigned char header[8];
    if (fread(header, 1, sizeof header, file) != sizeof header)
        return true;
    const bool big = memcmp(header, "MM\0*", 4) == 0;
    if (!big && memcmp(header, "II*\0", 4) != 0)
        return true;
    const auto number = [&](const unsigned char* bytes, int count) {
        uint64_t value = 0;
        for (int i = 0; i < count; ++i)
            value |= uint64_t(bytes[big ? count - 1 - i : i]) << (8 * i);
        return value;
    };
    // A directory past what fseek reaches is left to the decoder.
    const uint64_t directory = number(header + 4, 4);
    unsigned char count[2];
    if (directory > uint64_t(LONG_MAX) || fseek(file, long(directory), SEEK_SET) != 0 || fread(count, 1, 2, file) != 2)
        return true;
    for (uint64_t entry = 0, entries = number(count, 2); entry < entries; ++entry) {
        unsigned char field[12];
        if (fread(field, 1, sizeof field, file) != sizeof field)
            return true;  // the decoder reports a directory cut short
        const uint64_t bytes = number(field + 4, 4) * TypeSize(unsigned(number(field + 2, 2)));
        if (bytes <= 4)
            continue;  // held in the entry itself
        const std::string tag = "TIFF tag " + std::to_string(number(field, 2));
        if (number(field + 8, 4) + bytes > fileSize) {
            reason = "truncated or corrupt image: its " + tag + " claims " + rules::Counted(bytes, "byte", "bytes") +
                     ", past the end of the file";
            return false;
        }
        if (!rules::PieceWithinBudget(tag, bytes, budgetBytes, reason))
            return false;
    }
    return true;
}

} // namespace tarnvik::tiff
