// The few things the host asks of the operating system; platform_posix.cpp and
// platform_windows.cpp implement them.
#ifndef TARNVIK_HOST_PLATFORM_H
#define TARNVIK_HOST_PLATFORM_H

#include <string>

namespace platform {

// The folder that holds this program, with a trailing separator.
std::string ExecutableFolder();
// The module file name on this platform ("Tarnvik.so" or "Tarnvik.dll").
const char* DefaultModuleName();
// Moves `from` over `to`, replacing it in one step; false on failure.
bool MoveIntoPlace(const std::string& from, const std::string& to);
bool StderrIsTerminal();
unsigned ProcessorCount();
// A name for a temporary file beside `path`, unique within this process run.
std::string TemporaryNameBeside(const std::string& path);
bool MakeFolder(const std::string& path);  // with its parents; true also when it exists

} // namespace platform

#endif
