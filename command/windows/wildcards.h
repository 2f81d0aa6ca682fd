// File-name wildcards, which Windows shells hand to programs unexpanded: `*` and `?` in the
// last part of a name, matched by the system's own search.
#ifndef TARNVIK_COMMAND_WINDOWS_WILDCARDS_H
#define TARNVIK_COMMAND_WINDOWS_WILDCARDS_H

#include <string>
#include <vector>

namespace tarnvik::platform {

// True when the file-name part of `argument` holds a wildcard. Neither character may appear in
// a Windows file name, so such an argument can only be a pattern.
bool HasWildcard(const std::string& argument);

// Appends the names matching `pattern` (UTF-8, folder kept as given) to `files`, sorted as
// Explorer lists them; false when none matches.
bool ExpandWildcard(const std::string& pattern, std::vector<std::string>& files);

} // namespace tarnvik::platform

#endif
