// The PNG header's first chunk, or the first JPEG frame header, in the file's first 64 KB.
#include "header_size.h"

#include <string.h>
#include <windows.h>

#include <vector>

namespace {

uint32_t BigEndian(const uint8_t* bytes, int count)
{
    uint32_t value = 0;
    for (int i = 0; i < count; ++i)
        value = value << 8 | bytes[i];
    return value;
}

} // namespace

bool HeaderSize(const std::wstring& path, uint64_t& width, uint64_t& height)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    std::vector<uint8_t> head(65536);
    DWORD size = 0;
    const bool read = ReadFile(file, head.data(), DWORD(head.size()), &size, nullptr);
    CloseHandle(file);
    if (!read)
        return false;
    const uint8_t* bytes = head.data();
    static const uint8_t kPngStart[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    if (size >= 24 && memcmp(bytes, kPngStart, sizeof kPngStart) == 0) {
        width = BigEndian(bytes + 16, 4);
        height = BigEndian(bytes + 20, 4);
        return true;
    }
    if (size < 4 || bytes[0] != 0xFF || bytes[1] != 0xD8)
        return false;
    // Segments: FF, the marker, a 16-bit length that counts itself. Frame headers are C0 to CF
    // but for C4 (Huffman tables), C8 (reserved) and CC (arithmetic coding).
    for (size_t at = 2; at + 9 <= size && bytes[at] == 0xFF;) {
        const uint8_t marker = bytes[at + 1];
        if (marker == 0xFF) {  // fill byte
            ++at;
            continue;
        }
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
            height = BigEndian(bytes + at + 5, 2);
            width = BigEndian(bytes + at + 7, 2);
            return true;
        }
        at += 2 + BigEndian(bytes + at + 2, 2);
    }
    return false;
}
