// What libvips' loaders hold at once for an image, told from its header: most stream their rows
// through, a few must hold the whole image first.
#ifndef TARNVIK_COMMAND_VIPS_DECODER_MEMORY_H
#define TARNVIK_COMMAND_VIPS_DECODER_MEMORY_H

#include <stdint.h>

#include <vips/vips.h>

#include "rules/tiff_directories.h"

namespace tarnvik::pipeline {

// Bytes the loader of `header` holds beyond the rows it streams: the coefficients of every
// block for a progressive JPEG, the decoded image for an interlaced PNG, a GIF frame, a page
// of a WebP, HEIF, JPEG XL or JPEG 2000 image, or the tiles cached for a tiled TIFF (whose
// directories, walked before it was opened, are `tiff`: libvips does not tell its tiles). 0 for
// loaders that stream.
uint64_t DecoderHolds(VipsImage* header, const tiff::Directories& tiff);

} // namespace tarnvik::pipeline

#endif
