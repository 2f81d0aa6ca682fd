// Fuzzes NextIdInList on arbitrary NUL-terminated strings against an independent statement of
// its rule. Input: one byte choosing the start position, then the string's bytes.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include <vector>

#include <tarnvik/filter_interface.h>

namespace {

// The first ';' at or after `position`, when the character after it is not the end; else null.
const char* Expected(const char* position)
{
    for (const char* p = position; *p != '\0'; ++p)
        if (*p == ';')
            return p[1] == '\0' ? nullptr : p;
    return nullptr;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FilterBase* filter = static_cast<FilterBase*>(CreateInstance());
    if (size == 0)
        return 0;
    std::vector<char> text(data + 1, data + size);
    text.push_back('\0');
    const size_t start = data[0] % text.size();
    const char* position = text.data() + start;
    if (filter->NextIdInList(position) != Expected(position))
        abort();
    if (filter->NextIdInList(nullptr) != nullptr)
        abort();
    return 0;
}
