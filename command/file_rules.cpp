// The command's shared rules, for both pipelines.
#include "file_rules.h"

#include <stdio.h>

#include "platform.h"

namespace rules {

const char kPaletteNote[] = "palette image recoloured as 8-bit RGB";
const char kFolderText[] = "is a directory, not an image file";

bool WithinSizeLimit(uint64_t width, uint64_t height, std::string& error, uint64_t maxPixels)
{
    const uint64_t pixels = width * height;
    if (pixels > 0 && pixels <= maxPixels && width <= kMaxWidth)
        return true;
    error = "image of " + std::to_string(width) + " x " + std::to_string(height) + " pixels is " +
            (pixels == 0 ? "empty" : "too large") + " (the limit is " + std::to_string(maxPixels) + " pixels, " +
            std::to_string(kMaxWidth) + " wide)";
    return false;
}

std::string AlphaFlattenedNote(const std::string& format)
{
    return "alpha flattened onto black, as " + format + " has none";
}

std::string ConversionNote(const std::string& kind, bool grey)
{
    return kind + " image converted to 8-bit " + (grey ? "grey" : "sRGB") + " for the filter";
}

bool MakeOutputFolder(const std::string& path, std::string& error)
{
    if (platform::MakeFolder(path))
        return true;
    error = platform::Exists(path) ? path + " is a file, not a folder"
                                   : "cannot create the folder " + path + ": " + platform::LastErrorText();
    return false;
}

bool WriteThroughTemporary(const std::string& output, const std::string& extension, const WriteFunction& write,
                           std::string& error)
{
    // Through a link, its target is what gets replaced: the link stays a link.
    const std::string target = platform::LinkTarget(output);
    const std::string folder = platform::FolderOf(target);
    if (!platform::IsFolder(folder)) {
        error = "cannot write " + output + ": the folder " + folder + " does not exist";
        return false;
    }
    const std::string temporary = platform::TemporaryNameBeside(target) + extension;
    if (!platform::CreateLike(temporary, target)) {
        error = "cannot create a file in " + folder + ": " + platform::LastErrorText();
        return false;
    }
    if (!write(temporary, error)) {
        platform::RemoveFile(temporary);
        return false;
    }
    if (!platform::MoveIntoPlace(temporary, target)) {
        error = "cannot move the new file into place: " + platform::LastErrorText();
        platform::RemoveFile(temporary);
        return false;
    }
    return true;
}

} // namespace rules
