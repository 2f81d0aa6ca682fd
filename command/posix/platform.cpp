// The command's operating-system needs on Linux.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "platform.h"
#include "rules/temporary.h"

namespace tarnvik::platform {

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

std::string TemporaryPrefixBeside(const std::string& path, unsigned long process)
{
    // A hidden name, so that a glob such as *.png does not pick up a file still being written;
    // cut short, if need be, so that it fits wherever the target's own name does.
    const size_t slash = path.find_last_of('/');
    const size_t base = slash == std::string::npos ? 0 : slash + 1;
    const std::string tail = ".tmp-" + std::to_string(process) + "-";
    return path.substr(0, base) + "." +
           rules::FitName(path.substr(base), 1 + tail.size() + rules::kTemporaryTailBytes) + tail;
}

unsigned long ProcessId() { return (unsigned long)getpid(); }

bool MakeFolder(const std::string& path)
{
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
        mkdir(path.substr(0, slash).c_str(), 0777);  // parents; failures show in the last step
    return mkdir(path.c_str(), 0777) == 0 || IsFolder(path);
}

bool IsFolder(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool RemoveFile(const std::string& path) { return remove(path.c_str()) == 0; }

bool Exists(const std::string& path)
{
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

const char kFolderSeparators[] = "/";

bool IsFolderSeparator(char c) { return c == '/'; }

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

std::string LinkTarget(const std::string& path)
{
    std::string target = path;
    for (int hops = 0; hops < 40; ++hops) {  // the kernel's own limit on a chain
        char link[PATH_MAX];
        const ssize_t length = readlink(target.c_str(), link, sizeof link - 1);
        if (length < 0)
            return target;
        const std::string next(link, size_t(length));
        target = next[0] == '/' ? next : FolderOf(target) + "/" + next;
    }
    return target;  // a loop: writing then fails with the system's own reason
}

Created CreateLike(const std::string& temporary, const std::string& model)
{
    struct stat info;
    const bool exists = stat(model.c_str(), &info) == 0;
    // O_EXCL with O_CREAT also refuses a link planted at the temporary's name.
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, exists ? info.st_mode & 07777 : 0666);
    if (fd < 0)
        return errno == EEXIST ? Created::kNameTaken : Created::kFailed;
    if (exists) {
        if (fchown(fd, info.st_uid, info.st_gid) != 0 && fchown(fd, uid_t(-1), info.st_gid) != 0) {
            // Not ours to give: the new file keeps this process's owner, as any editor's would.
        }
        fchmod(fd, info.st_mode & 07777);  // the bits the umask took off at open
    }
    return close(fd) == 0 ? Created::kDone : Created::kFailed;
}

namespace {

// "a FIFO": what a file of `mode` is, for a line that says why it is refused.
std::string KindOf(mode_t mode)
{
    return S_ISDIR(mode)    ? "a folder"
           : S_ISCHR(mode)  ? "a character device"
           : S_ISBLK(mode)  ? "a block device"
           : S_ISFIFO(mode) ? "a FIFO"
           : S_ISSOCK(mode) ? "a socket"
                            : "an unknown kind of file";
}

} // namespace

std::string NotReplaceable(const std::string& path)
{
    struct stat info;
    if (stat(path.c_str(), &info) != 0 || S_ISREG(info.st_mode))
        return "";
    return KindOf(info.st_mode);
}

bool IsReadableFile(const std::string& path, std::string& reason)
{
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        reason = strerror(errno);
        return false;
    }
    struct stat info = {};
    const bool regular = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    if (!regular)
        reason = "is " + KindOf(info.st_mode) + ", not a regular file";
    close(fd);
    return regular;
}

bool ListFolder(const std::string& path, std::vector<FolderEntry>& entries)
{
    DIR* folder = opendir(path.c_str());
    if (folder == nullptr)
        return false;
    for (const dirent* entry = readdir(folder); entry != nullptr; entry = readdir(folder)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        struct stat info;
        const bool linked = lstat((path + "/" + name).c_str(), &info) == 0 && S_ISLNK(info.st_mode);
        entries.push_back({name, IsFolder(path + "/" + name), linked});
    }
    closedir(folder);
    return true;
}

std::string FolderIdentity(const std::string& path)
{
    struct stat info;
    if (stat(path.c_str(), &info) != 0)
        return "";
    return std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino);
}

std::string ResolvedPath(const std::string& path) { return CanonicalPath(path); }

std::string CanonicalPath(const std::string& path)
{
    char resolved[PATH_MAX];
    if (realpath(path.c_str(), resolved) != nullptr)
        return resolved;
    const size_t slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (realpath(FolderOf(path).c_str(), resolved) == nullptr)
        return path;
    return std::string(resolved) + (resolved[1] == '\0' ? "" : "/") + name;
}

uint64_t FileSize(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? uint64_t(info.st_size) : 0;
}

} // namespace tarnvik::platform
