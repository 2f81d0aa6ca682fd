// The filter as one step of a libvips pipeline.
#ifndef TARNVIK_COMMAND_VIPS_FILTER_STEP_H
#define TARNVIK_COMMAND_VIPS_FILTER_STEP_H

#include <vips/vips.h>

#include "filter_module.h"

namespace tarnvik::pipeline {

// An image whose pixels are `in`'s recoloured, computed a region of rows at a time as the
// pipeline asks for them. `in` must be 8-bit with 1 to 4 bands: grey, grey + alpha, RGB or RGBA;
// alpha passes through. Each region (one per worker thread) gets its own filter object from
// `module`, which must outlive the result. Null, with libvips' error set, on failure.
VipsImage* RecolourStep(VipsImage* in, kit::FilterModule& module);

} // namespace tarnvik::pipeline

#endif
