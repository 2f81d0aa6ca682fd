// The command's operating-system needs on Linux.
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

#include "platform.h"

namespace platform {

bool MoveIntoPlace(const std::string& from, const std::string& to) { return rename(from.c_str(), to.c_str()) == 0; }

std::string LastErrorText() { return strerror(errno); }

bool Arguments(int argc, char** argv, std::vector<std::string>& arguments, std::string&)
{
    arguments.assign(argv, argv + argc);  // the shell has expanded wildcards
    return true;
}

void WriteText(FILE* stream, const std::string& text) { fputs(text.c_str(), stream); }

LineRedraw StderrLineRedraw() { return isatty(STDERR_FILENO) != 0 ? LineRedraw::kEscapes : LineRedraw::kNone; }

unsigned ProcessorCount()
{
    unsigned n = std::thread::hardware_concurrency();
    return n == 0 ? 1 : n;
}

std::string TemporaryNameBeside(const std::string& path)
{
    static std::atomic<unsigned> counter(0);
    return path + ".tmp-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
}

bool MakeFolder(const std::string& path)
{
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
        mkdir(path.substr(0, slash).c_str(), 0777);  // parents; failures show in the last step
    if (mkdir(path.c_str(), 0777) == 0)
        return true;
    return IsFolder(path);
}

bool IsFolder(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool RemoveFile(const std::string& path) { return remove(path.c_str()) == 0; }

} // namespace platform
