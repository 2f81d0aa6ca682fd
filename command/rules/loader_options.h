// "in.tif[page=1]": a file name with options after it in brackets, as libvips reads names and
// both commands take them, for inputs (loader options) and outputs (saver options).
#ifndef TARNVIK_COMMAND_RULES_LOADER_OPTIONS_H
#define TARNVIK_COMMAND_RULES_LOADER_OPTIONS_H

#include <string>

namespace tarnvik::rules {

struct NameWithOptions {
    std::string file;        // the name without its options
    std::string options;     // what is inside the brackets ("page=1"), empty without any
    bool hasOptions = false;  // the name ends in "[...]"
};

// Splits `name` at its last "[" when it ends in "]". Whether a file of the whole name exists,
// and is then that file, is for the caller to ask.
NameWithOptions SplitLoaderOptions(const std::string& name);

} // namespace tarnvik::rules

#endif
