// The command's shared rules, for both pipelines.
#include "file_rules.h"

#include <stdio.h>

#include "live_temporaries.h"
#include "platform.h"

namespace rules {

const char kPaletteNote[] = "palette image recoloured as 8-bit RGB";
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

std::string FitName(const std::string& name, size_t added)
{
    if (name.size() + added <= kMaxNameBytes)
        return name;
    size_t keep = added < kMaxNameBytes ? kMaxNameBytes - added : 0;
    while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80)  // inside a character
        --keep;
    return name.substr(0, keep);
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
    // A device, a FIFO or a folder (perhaps behind a link) is never replaced by a file.
    const std::string kind = platform::NotReplaceable(target);
    if (!kind.empty()) {
        error = "cannot write " + output + ": " + (target == output ? "it" : target) + " is " + kind +
                ", not a regular file";
        return false;
    }
    // Each name is created exclusively: a name another process already writes (one with the same
    // process id on another machine sharing the folder, say) is passed over for the next. It is
    // registered for interrupts once it is ours, never before: the handler must not remove a file
    // of another process.
    std::string temporary;
    platform::Created created = platform::Created::kNameTaken;
    for (int attempt = 0; attempt < 100 && created == platform::Created::kNameTaken; ++attempt) {
        temporary = platform::TemporaryNameBeside(target) + extension;
        created = platform::CreateLike(temporary, target);
    }
    if (created != platform::Created::kDone) {
        error = "cannot create a file in " + folder + ": " + platform::LastErrorText();
        return false;
    }
    const temporaries::LiveTemporary live(temporary);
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
