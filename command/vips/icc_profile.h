// A colour profile that is no ICC profile taken out of an image's metadata before it is saved:
// savers that embed it refuse it whole ("not an ICC profile"), so the pixels would be lost for a
// damaged piece of metadata. A damaged PNG profile is already dropped by libpng.
#ifndef TARNVIK_COMMAND_VIPS_ICC_PROFILE_H
#define TARNVIK_COMMAND_VIPS_ICC_PROFILE_H

#include <vips/vips.h>

namespace tarnvik::pipeline {

// Removes `image`'s profile when its header is not an ICC profile's (too short, a size past
// its end, or no "acsp" signature); true when it did.
bool DropDamagedProfile(VipsImage* image);

} // namespace tarnvik::pipeline

#endif
