// The command line on Windows: taken as UTF-16 (the C runtime's narrow argv is in the ANSI code
// page, which loses names outside it) and given to the shared front end as UTF-8.
#include <windows.h>

#include "platform.h"
#include "utf16.h"
#include "wildcards.h"

namespace tarnvik::platform {

bool Arguments(int, char**, std::vector<std::string>& arguments, std::string& error)
{
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr) {
        error = "cannot read the command line: " + LastErrorText();
        return false;
    }
    bool options = true;  // after "--" every argument is a file
    bool matched = true;
    for (int i = 0; i < count && matched; ++i) {
        const std::string argument = kit::Narrow(wide[i]);
        if (argument == "--")
            options = false;
        // An option is never a pattern; any other argument with a wildcard is, since no file
        // name holds one.
        if (i == 0 || (options && argument[0] == '-') || !HasWildcard(argument)) {
            arguments.push_back(argument);
        } else if (!ExpandWildcard(argument, arguments)) {
            error = argument + ": no file matches";
            matched = false;
        }
    }
    LocalFree(wide);
    return matched;
}

} // namespace tarnvik::platform
