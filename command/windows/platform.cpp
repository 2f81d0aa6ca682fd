// The command's operating-system needs on Windows.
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
    if (CreateDirectoryA(path.c_str(), nullptr))
        return true;
    DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

} // namespace platform
