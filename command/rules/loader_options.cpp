// The one split of "name[options]".
#include "rules/loader_options.h"

namespace tarnvik::rules {

// Searches backwards for the bracket, so earlier ones stay in the file part; a name without
// options comes back whole.
NameWithOptions SplitLoaderOptions(const std::string& name)
{
    NameWithOptions split;
    split.file = name;
    const size_t open = name.rfind('[');
    if (name.empty() || name.back() != ']' || open == std::string::npos)
        return split;
    split.file = name.substr(0, open);
    // For "in.tif[page=1]", open is 6 and the size 14, leaving 6 characters.
    split.options = name.substr(open + 1, name.size() - open - 2);
    split.hasOptions = true;
    return split;
}

} // namespace tarnvik::rules
