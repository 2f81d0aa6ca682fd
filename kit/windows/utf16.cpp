// UTF-8 and UTF-16 through the system's own converters.
#include "utf16.h"

#include <windows.h>

namespace tarnvik::kit {

// Asks for the length first, then converts into a string of that size. The byte count is passed,
// so no terminator is needed or counted; empty input and a failed conversion both give an empty
// string.
std::wstring Widen(const std::string& utf8)
{
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
    std::wstring wide(size_t(length > 0 ? length : 0), L'\0');
    if (length > 0)
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), &wide[0], length);
    return wide;
}

std::string Narrow(const std::wstring& utf16)
{
    // For CP_UTF8 the last two arguments must be null, or the call fails.
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, utf16.data(), int(utf16.size()), nullptr, 0, nullptr, nullptr);
    std::string narrow(size_t(length > 0 ? length : 0), '\0');
    if (length > 0)
        WideCharToMultiByte(CP_UTF8, 0, utf16.data(), int(utf16.size()), &narrow[0], length, nullptr, nullptr);
    return narrow;
}

} // namespace tarnvik::kit
