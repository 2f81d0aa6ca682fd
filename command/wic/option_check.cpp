// The options a name carries, checked before any file is read: the saver's are those
// ParseOutputName takes; WIC's decoders take none.
#include <string>

#include "image_pipeline.h"
#include "output.h"
#include "platform.h"
#include "rules/loader_options.h"

namespace tarnvik::pipeline {

bool SaverTakesOptions(const std::string& output, std::string& error)
{
    OutputName name;
    std::string reason;
    // A name no saver writes is CanWrite's to say.
    if (ParseOutputName(output, name, reason) || !ParseOutputName(rules::SplitLoaderOptions(output).file, name, reason))
        return true;
    error = "'" + output + "': " + reason;
    return false;
}

bool LoaderTakesOptions(const std::string& input, std::string& error)
{
    const std::string file = rules::SplitLoaderOptions(input).file;
    // A file of that very name is itself; a missing file is the file's own failure.
    if (file == input || platform::Exists(input) || !platform::Exists(file))
        return true;
    error = "'" + input + "': the loaders of this build take no options, not '" +
            input.substr(file.size() + 1, input.size() - file.size() - 2) + "'";
    return false;
}

} // namespace tarnvik::pipeline
