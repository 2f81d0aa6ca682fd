// Shell commands for the tests that drive installed programs (GIMP, gegl, the install script):
// run with no input, their output kept in a log file and read back with the exit status.
#ifndef TARNVIK_TESTS_LOGGED_COMMAND_H
#define TARNVIK_TESTS_LOGGED_COMMAND_H

#include <stdlib.h>
#include <sys/wait.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

struct CommandRun {
    int status;          // the exit status, -1 when the command did not exit normally
    std::string output;  // stdout and stderr together
};

inline std::string ReadText(const std::string& path)
{
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

inline CommandRun RunLogged(const std::string& command, const std::string& log)
{
    const int raw = system((command + " >'" + log + "' 2>&1 </dev/null").c_str());
    return CommandRun{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadText(log)};
}

} // namespace

#endif
