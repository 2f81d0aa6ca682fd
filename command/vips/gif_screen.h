// A GIF's first frame on its logical screen, the image's size as the file gives it: libvips widens
// the canvas to a frame that reaches past the screen, where the Windows command, GIMP and
// ImageMagick keep the screen.
#ifndef TARNVIK_COMMAND_VIPS_GIF_SCREEN_H
#define TARNVIK_COMMAND_VIPS_GIF_SCREEN_H

#include <string>

#include "vips_support.h"

namespace tarnvik::pipeline {

// For a GIF at `path` that libvips loaded as `image` (one page or several, a page height
// apart): each page cut to the screen, and a first frame of no pixels made a transparent screen.
// Any other file, or a GIF that fits its screen, is left as it is. False, with libvips' reason,
// when an operation fails.
bool OnGifScreen(const std::string& path, Ref& image, std::string& error);

} // namespace tarnvik::pipeline

#endif
