// The few things the command asks of the operating system; posix/platform.cpp and
// windows/platform.cpp implement them.
#ifndef TARNVIK_COMMAND_PLATFORM_H
#define TARNVIK_COMMAND_PLATFORM_H

#include <stdint.h>
#include <stdio.h>

#include <string>
#include <vector>

namespace tarnvik::platform {

// The program's arguments as UTF-8, with file-name wildcards expanded where the shell leaves
// that to programs (Windows). False, with `error` set, for a pattern that matches no file.
bool Arguments(int argc, char** argv, std::vector<std::string>& arguments, std::string& error);

// Writes UTF-8 `text` to stdout or stderr as the stream's reader shows it.
void WriteText(FILE* stream, const std::string& text);

// How a status line on stderr can be redrawn: not at all (no terminal), with escape codes, or
// with carriage returns and spaces (a console that takes no escape codes).
enum class LineRedraw { kNone, kEscapes, kCarriageReturn };
LineRedraw StderrLineRedraw();

// Moves `from` over `to`, replacing it in one step; false on failure.
bool MoveIntoPlace(const std::string& from, const std::string& to);
// The reason the last system call failed, in words.
std::string LastErrorText();
unsigned ProcessorCount();
// How the names of the temporaries that process `process` writes `path` through begin, beside
// it (rules::TemporaryFor adds a number).
std::string TemporaryPrefixBeside(const std::string& path, unsigned long process);
unsigned long ProcessId();
bool MakeFolder(const std::string& path);  // with its parents; true also when it exists
bool IsFolder(const std::string& path);
bool RemoveFile(const std::string& path);
bool Exists(const std::string& path);  // a file, folder or anything else
// The characters that end a folder's name in a path: "/", and on Windows "\\" too. Anywhere
// else a backslash is a character of the name.
extern const char kFolderSeparators[];
bool IsFolderSeparator(char c);
// The folder part of `path` ("." when it has none).
std::string FolderOf(const std::string& path);
// The file a chain of symbolic links at `path` ends at (which may not exist yet); `path` itself
// when it is no link.
std::string LinkTarget(const std::string& path);
// Creates the empty file `temporary`, exclusively (never through a link, never over a file of
// that name, which another process may be writing), with the mode and owner of `model` when that
// exists (the owner as far as this process may give it).
enum class Created { kDone, kNameTaken, kFailed };
Created CreateLike(const std::string& temporary, const std::string& model);

// What is at `path` (links followed) when a new file may not replace it, in words ("a character
// device", "a FIFO", "a folder"); empty for a regular file or nothing at all.
std::string NotReplaceable(const std::string& path);
// True when `path` (links followed) is a regular file this process may open for reading; else
// false with the reason ("Permission denied", "a FIFO, not a regular file"). Never blocks, not
// even on a FIFO or a device.
bool IsReadableFile(const std::string& path, std::string& reason);

// Batches walking folders and telling files apart.
struct FolderEntry {
    std::string name;
    bool folder;  // a folder, or a link to one
    bool linked;  // a symbolic link (or another kind of redirection the system has)
};
// The entries of folder `path` (not "." and ".."), in no set order; false when it cannot be read.
bool ListFolder(const std::string& path, std::vector<FolderEntry>& entries);
// One value per folder however it is reached (device and inode), so that a walk sees each once;
// empty when it cannot be told.
std::string FolderIdentity(const std::string& path);
// One spelling per file, for telling whether two names are the same file: absolute, with links
// and ".." resolved (for a name that does not exist yet, its folder's).
std::string CanonicalPath(const std::string& path);
// The path as the system resolves it, for showing: absolute, ".." resolved (and links, where the
// system has them), its spelling kept.
std::string ResolvedPath(const std::string& path);
uint64_t FileSize(const std::string& path);  // 0 when it cannot be told

} // namespace tarnvik::platform

#endif
