// The formats of the installed libvips as this command uses them: what a saver's format holds,
// the format an input came in, and (image_pipeline.h's FormatList) what it reads and writes.
#ifndef TARNVIK_COMMAND_VIPS_FORMATS_H
#define TARNVIK_COMMAND_VIPS_FORMATS_H

#include <string>

#include <vips/vips.h>

namespace tarnvik::pipeline {

// What the saver for a name writes: its libvips name, its format's ("JPEG"), and whether that
// holds alpha and more than one page.
struct SaverTraits {
    std::string name, format;
    bool alpha = true, pages = false;
    bool namesPieces = false;  // names what it writes after the file name (Deep Zoom)
};

// The saver for `output` (a file name, or for a stream only an extension such as ".png");
// false when libvips has none.
bool FindSaver(const std::string& output, bool stream, SaverTraits& traits);

// The extension (".png") of the format `loaded` was read in that a stream saver writes; empty
// when none does.
std::string InputExtension(VipsImage* loaded);

// True when libvips has the operation `name` and keeps it blocked.
bool IsBlocked(const char* name);

// True when libvips' operation `name` takes the property `property` ("n" for page counts).
bool TakesProperty(const char* name, const char* property);

} // namespace tarnvik::pipeline

#endif
