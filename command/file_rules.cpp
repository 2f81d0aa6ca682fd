// The command's shared rules, for both pipelines.
#include "file_rules.h"

#include <stdio.h>

#include "live_temporaries.h"
#include "platform.h"

namespace rules {

const char kPaletteNote[] = "palette image recoloured as 8-bit RGB";
const char kSigned8Text[] = "signed 8-bit samples are not an image the filter can take";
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
    else if ((maxHeight != 0 && height > maxHeight) || height > UINT32_MAX)
        error = image + "too large (the limit is " + std::to_string(maxHeight != 0 ? maxHeight : UINT32_MAX) +
                " pixels tall)";
    else if (width * height > maxPixels)
        error = image + "too large (the limit is " + std::to_string(maxPixels) + " pixels)";
    else
        return true;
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
    // Registered before it exists and until it is gone or moved, so that an interrupt removes it.
    const temporaries::LiveTemporary live(temporary);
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
