// The first directory's entries read one by one: each tag's type and count give its size, and
// one of more than four bytes must fit between its offset and the end of the file.
#include "tiff_tag_sizes.h"

#include <stdio.h>
#include <string.h>

#include "rules/memory_budget.h"

namespace tarnvik::pipeline {
namespace {

// Bytes per value of each TIFF field type (0 for types a reader skips).
unsigned TypeSize(unsigned type)
{
    switch (type) {
    case 1: case 2: case 6: case 7: return 1;   // BYTE, ASCII, SBYTE, UNDEFINED
    case 3: case 8: return 2;                   // SHORT, SSHORT
    case 4: case 9: case 11: case 13: return 4;  // LONG, SLONG, FLOAT, IFD
    case 5: case 10: case 12: return 8;         // RATIONAL, SRATIONAL, DOUBLE
    default: return 0;
    }
}

} // namespace

bool TiffTagsFit(const std::wstring& path, uint64_t budgetBytes, std::string& reason)
{
    FILE* file = _wfopen(path.c_str(), L"rb");
    if (file == nullptr)
        return true;  // WIC says why
    unsigned char header[8];
    bool fits = true;
    const bool little = fread(header, 1, sizeof header, file) == sizeof header && memcmp(header, "II*\0", 4) == 0;
    const bool big = !little && memcmp(header, "MM\0*", 4) == 0;
    const auto number = [&](const unsigned char* bytes, int count) {
        uint64_t value = 0;
        for (int i = 0; i < count; ++i)
            value |= uint64_t(bytes[big ? count - 1 - i : i]) << (8 * i);
        return value;
    };
    unsigned char count[2];
    if ((little || big) && _fseeki64(file, 0, SEEK_END) == 0) {
        const uint64_t fileSize = uint64_t(_ftelli64(file));
        if (_fseeki64(file, int64_t(number(header + 4, 4)), SEEK_SET) == 0 && fread(count, 1, 2, file) == 2) {
            for (uint64_t entry = 0, entries = number(count, 2); fits && entry < entries; ++entry) {
                unsigned char field[12];
                if (fread(field, 1, sizeof field, file) != sizeof field)
                    break;  // the decoder reports a directory cut short
                const uint64_t bytes = number(field + 4, 4) * TypeSize(unsigned(number(field + 2, 2)));
                const std::string tag = "TIFF tag " + std::to_string(number(field, 2));
                if (bytes <= 4)
                    continue;
                if (number(field + 8, 4) + bytes > fileSize) {
                    reason = "truncated or corrupt image: its " + tag + " claims " + std::to_string(bytes) +
                             " bytes, past the end of the file";
                    fits = false;
                } else {
                    fits = rules::PieceWithinBudget(tag, bytes, budgetBytes, reason);
                }
            }
        }
    }
    fclose(file);
    return fits;
}

} // namespace tarnvik::pipeline
