// How many rows each CopyPixels strip asks for. A TIFF decoder decodes a tile at a time and
// keeps only the last one (Wine's does), so strips thinner than a tile row decode each tile of
// that row again for every strip: a 30000 x 30000 TIFF in 4096 x 4096 tiles read in the usual
// 4 MB strips decodes each tile about 90 times.
#ifndef TARNVIK_COMMAND_WIC_STRIP_HEIGHT_H
#define TARNVIK_COMMAND_WIC_STRIP_HEIGHT_H

#include <stddef.h>
#include <stdint.h>

namespace tarnvik::pipeline {

// Rows per strip of an image `height` rows tall whose strip rows are `stride` bytes apart and
// cost `rowBytes` each while read (the strip, and any copy a converter makes of it). Usually
// kit::StripRows. For a decoder that decodes blocks `blockRows` rows tall and narrower than the
// image (0: none such), strips line up with its blocks: whole blocks when the usual strip holds
// one or more, else a block's height, or a half, quarter... of it, whichever first costs at most
// `roomBytes`; the usual strip when none does. TARNVIK_STRIP_ROWS still sets the height.
size_t StripHeight(size_t stride, size_t height, size_t blockRows, uint64_t rowBytes, uint64_t roomBytes);

} // namespace tarnvik::pipeline

#endif
