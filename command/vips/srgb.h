// --srgb: an image converted from its embedded colour profile to sRGB before the filter, and
// written tagged sRGB, so that a colour-managed viewer shows the hue the filter set.
#ifndef TARNVIK_COMMAND_VIPS_SRGB_H
#define TARNVIK_COMMAND_VIPS_SRGB_H

#include <string>

#include <vips/vips.h>

#include "vips_support.h"

namespace tarnvik::pipeline {

// What --srgb does to `image`: "converted from Adobe RGB (1998) to sRGB";
// empty where the values stay as they are (no profile: taken as sRGB; grey: left with its own).
std::string SrgbConversion(VipsImage* image);

// `image` in sRGB, tagged with libvips' sRGB profile; grey images come back as they are.
bool ToSrgb(VipsImage* image, Ref& converted, std::string& error);

} // namespace tarnvik::pipeline

#endif
