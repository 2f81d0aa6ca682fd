// The host's operating-system needs on Windows.
#include <io.h>
#include <stdio.h>
#include <windows.h>

#include <atomic>
#include <string>

#include "platform.h"

namespace platform {

std::string ExecutableFolder()
{
    char path[MAX_PATH];
    DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    // A path that does not fit is cut and reported as MAX_PATH long, so that length counts as
    // failure too and the current folder stands in.
    if (length == 0 || length == MAX_PATH)
        return ".\\";
    std::string self(path, length);
    return self.substr(0, self.find_last_of("\\/") + 1);
}

const char* DefaultModuleName() { return "Tarnvik.dll"; }

bool MoveIntoPlace(const std::string& from, const std::string& to)
{
    // Without MOVEFILE_REPLACE_EXISTING the move would fail whenever the output already exists.
    return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

bool StderrIsTerminal() { return _isatty(_fileno(stderr)) != 0; }

unsigned ProcessorCount()
{
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwNumberOfProcessors == 0 ? 1 : info.dwNumberOfProcessors;
}

std::string TemporaryNameBeside(const std::string& path)
{
    // The process id keeps two running programs apart and the counter keeps calls within one
    // apart, as in out.png.tmp-1234-0.
    static std::atomic<unsigned> counter(0);
    return path + ".tmp-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(counter++);
}

bool MakeFolder(const std::string& path)
{
    // The search starts at 1 so that a leading separator is not taken for an empty parent. For
    // a/b/c this creates a, then a/b.
    for (size_t slash = path.find_first_of("\\/", 1); slash != std::string::npos;
         slash = path.find_first_of("\\/", slash + 1))
        CreateDirectoryA(path.substr(0, slash).c_str(), nullptr);  // parents; failures show below
    if (CreateDirectoryA(path.c_str(), nullptr))
        return true;
    // Creation also fails when the folder exists; a plain file of that name still gives false.
    DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

} // namespace platform
