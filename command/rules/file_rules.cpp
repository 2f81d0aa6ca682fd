// The command's shared file rules, for both pipelines.
#include "rules/file_rules.h"

#include <stdio.h>

#include "platform.h"
#include "rules/live_temporaries.h"
#include "rules/temporary.h"

namespace tarnvik::rules {

const char kFolderText[] = "is a directory, not an image file";

bool WithinSizeLimit(uint64_t width, uint64_t height, std::string& error, uint64_t maxPixels, uint64_t maxWidth,
                     uint64_t maxHeight)
{
    const std::string image = "image of " + std::to_string(width) + " x " + std::to_string(height) + " pixels is ";
    // The line names the limit the image breaks, so that both commands say the same of an image
    // too large for either. Each side is checked before the product, which may not fit in 64 bits.
    if (width == 0 || height == 0)
        error = image + "empty";
    else if (width > maxWidth)
        error = image + "too large (the limit is " + std::to_string(maxWidth) + " pixels wide)";
    else if (height > maxHeight)
        error = image + "too large (the limit is " + std::to_string(maxHeight) + " pixels tall)";
    else if (width * height > maxPixels)
        error = image + "too large (the limit is " + std::to_string(maxPixels) + " pixels)";
    else
        return true;
    return false;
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
    const Temporary place = TemporaryFor(output);
    if (!platform::IsFolder(place.folder)) {
        error = "cannot write " + output + ": the folder " + place.folder + " does not exist";
        return false;
    }
    // A device, a FIFO or a folder (perhaps behind a link) is never replaced by a file.
    const std::string kind = platform::NotReplaceable(place.target);
    if (!kind.empty()) {
        error = "cannot write " + output + ": " + (place.target == output ? "it" : place.target) + " is " + kind +
                ", not a regular file";
        return false;
    }
    // Registered once it is ours and until it is gone or moved, so that an interrupt removes it,
    // never before: a name another process holds must not be removed.
    std::string temporary;
    if (!CreateNewTemporary(place, extension,
                            [&](const std::string& name) { return platform::CreateLike(name, place.target); },
                            temporary)) {
        error = "cannot create a file in " + place.folder + ": " + platform::LastErrorText();
        return false;
    }
    const LiveTemporary live(temporary);
    if (!write(temporary, error)) {
        platform::RemoveFile(temporary);
        return false;
    }
    if (!platform::MoveIntoPlace(temporary, place.target)) {
        error = "cannot move the new file into place: " + platform::LastErrorText();
        platform::RemoveFile(temporary);
        return false;
    }
    return true;
}

} // namespace tarnvik::rules
