// Wildcards expanded with FindFirstFileExW, the search that cmd.exe's own `dir` uses.
#include "wildcards.h"

#include <windows.h>

#include <algorithm>

#include "utf16.h"

namespace tarnvik::platform {

namespace {

size_t FileNameStart(const std::string& path)
{
    const size_t separator = path.find_last_of("\\/:");
    return separator == std::string::npos ? 0 : separator + 1;
}

} // namespace

bool HasWildcard(const std::string& argument)
{
    return argument.find_first_of("*?", FileNameStart(argument)) != std::string::npos;
}

bool ExpandWildcard(const std::string& pattern, std::vector<std::string>& files)
{
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileExW(kit::Widen(pattern).c_str(), FindExInfoBasic, &found, FindExSearchNameMatch,
                                     nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (search == INVALID_HANDLE_VALUE)
        return false;
    std::vector<std::wstring> names;
    do {
        const std::wstring name = found.cFileName;
        if (name != L"." && name != L"..")
            names.push_back(name);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    // The file system's order is its own (Wine's is the Linux directory's): sort as Explorer does.
    std::sort(names.begin(), names.end(), [](const std::wstring& a, const std::wstring& b) {
        return CompareStringOrdinal(a.c_str(), int(a.size()), b.c_str(), int(b.size()), TRUE) == CSTR_LESS_THAN;
    });
    const std::string folder = pattern.substr(0, FileNameStart(pattern));
    for (const std::wstring& name : names)
        files.push_back(folder + kit::Narrow(name));
    return !names.empty();
}

} // namespace tarnvik::platform
