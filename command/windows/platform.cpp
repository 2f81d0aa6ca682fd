// The command's operating-system needs on Windows.
#include <ctype.h>
#include <io.h>
#include <stdio.h>
#include <windows.h>

#include <atomic>
#include <string>

#include "platform.h"

namespace platform {

bool MoveIntoPlace(const std::string& from, const std::string& to)
{
    return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

std::string LastErrorText() { return "Windows error " + std::to_string(GetLastError()); }

bool StderrIsTerminal() { return _isatty(_fileno(stderr)) != 0; }

unsigned ProcessorCount()
{
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwNumberOfProcessors == 0 ? 1 : info.dwNumberOfProcessors;
}

std::string TemporaryNameBeside(const std::string& path)
{
    static std::atomic<unsigned> counter(0);
    return path + ".tmp-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(counter++);
}

bool MakeFolder(const std::string& path)
{
    for (size_t slash = path.find_first_of("\\/", 1); slash != std::string::npos;
         slash = path.find_first_of("\\/", slash + 1))
        CreateDirectoryA(path.substr(0, slash).c_str(), nullptr);  // parents; failures show below
    return CreateDirectoryA(path.c_str(), nullptr) || IsFolder(path);
}

bool IsFolder(const std::string& path)
{
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.find_last_of("\\/");
    if (slash == std::string::npos)
        return ".";
    return path.substr(0, slash + (slash == 0 || path[slash - 1] == ':' ? 1 : 0));  // keep "\\" and "C:\\"
}

// Windows links are rare in image folders; the file at the path is replaced as it is.
std::string LinkTarget(const std::string& path) { return path; }

// WIC's encoders create the file themselves: nothing to prepare, and Windows has no mode bits.
bool CreateLike(const std::string&, const std::string&) { return true; }

bool ListFolder(const std::string& path, std::vector<FolderEntry>& entries)
{
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((path + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return false;
    do {
        const std::string name = found.cFileName;
        if (name != "." && name != "..")
            entries.push_back({name, (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0});
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return true;
}

std::string CanonicalPath(const std::string& path)
{
    char full[MAX_PATH];
    const DWORD length = GetFullPathNameA(path.c_str(), MAX_PATH, full, nullptr);
    std::string canonical = length > 0 && length < MAX_PATH ? std::string(full, length) : path;
    // Names differ from a file's only in case, and / and \ are one separator.
    for (char& c : canonical)
        c = c == '/' ? '\\' : char(tolower(static_cast<unsigned char>(c)));
    return canonical;
}

uint64_t FileSize(const std::string& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data))
        return 0;
    return (uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

} // namespace platform
