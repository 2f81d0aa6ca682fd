// The filter as one step of a libvips pipeline, for the command and the libvips operation.
#ifndef TARNVIK_KIT_LIBVIPS_RECOLOUR_STEP_H
#define TARNVIK_KIT_LIBVIPS_RECOLOUR_STEP_H

#include <vips/vips.h>

#include "filter_module.h"

namespace tarnvik::kit {

// Makes `out` an image whose pixels are `in`'s recoloured, computed a region of rows at a time as
// the pipeline asks for them. `in` must be 8-bit with 1 to 4 bands: grey, grey + alpha, RGB or
// RGBA; alpha passes through. Each region (one per worker thread) gets its own filter object from
// `module`, which must outlive `out`. False, with libvips' error set under `domain`, on failure.
bool GenerateRecoloured(VipsImage* out, VipsImage* in, FilterModule& module, const char* domain);

} // namespace tarnvik::kit

#endif
