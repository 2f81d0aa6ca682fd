// The EXIF thumbnail taken out of an image's metadata before it is saved: it would still show
// the old colours in viewers that show thumbnails.
#ifndef TARNVIK_COMMAND_VIPS_EXIF_THUMBNAIL_H
#define TARNVIK_COMMAND_VIPS_EXIF_THUMBNAIL_H

#include <vips/vips.h>

namespace tarnvik::pipeline {

// Removes the thumbnail and the rest of EXIF's second image directory from `image`'s EXIF
// block and from the fields libvips rebuilds it from; the other tags stay.
void DropExifThumbnail(VipsImage* image);

} // namespace tarnvik::pipeline

#endif
