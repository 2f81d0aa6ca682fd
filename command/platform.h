// The few things the command asks of the operating system; posix/platform.cpp and
// windows/platform.cpp implement them.
#ifndef TARNVIK_COMMAND_PLATFORM_H
#define TARNVIK_COMMAND_PLATFORM_H

#include <string>

namespace platform {

// Moves `from` over `to`, replacing it in one step; false on failure.
bool MoveIntoPlace(const std::string& from, const std::string& to);
// The reason the last system call failed, in words.
std::string LastErrorText();
bool StderrIsTerminal();
unsigned ProcessorCount();
// A name for a temporary file beside `path`, unique within this process run.
std::string TemporaryNameBeside(const std::string& path);
bool MakeFolder(const std::string& path);  // with its parents; true also when it exists

} // namespace platform

#endif
