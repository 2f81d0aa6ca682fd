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

bool StderrIsTerminal() { return isatty(STDERR_FILENO) != 0; }

unsigned ProcessorCount()
{
    unsigned n = std::thread::hardware_concurrency();
    return n == 0 ? 1 : n;
}

std::string TemporaryNameBeside(const std::string& path)
{
    static std::atomic<unsigned> counter(0);
    // A hidden name: it ends in the target's extension (libvips picks the saver by it), and a
    // glob such as *.png must not pick up a file still being written.
    const size_t slash = path.find_last_of('/');
    const size_t base = slash == std::string::npos ? 0 : slash + 1;
    return path.substr(0, base) + "." + path.substr(base) + ".tmp-" + std::to_string(getpid()) + "-" +
           std::to_string(counter++);
}

bool MakeFolder(const std::string& path)
{
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
        mkdir(path.substr(0, slash).c_str(), 0777);  // parents; failures show in the last step
    struct stat info;
    if (mkdir(path.c_str(), 0777) == 0)
        return true;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

} // namespace platform
