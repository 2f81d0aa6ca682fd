// A libvips image turned into what the filter takes, as the intake table decides.
#ifndef TARNVIK_KIT_LIBVIPS_FOR_FILTER_H
#define TARNVIK_KIT_LIBVIPS_FOR_FILTER_H

#include <vips/vips.h>

#include <string>

#include "filter_intake.h"

namespace tarnvik::kit {

// The intake table's description of `image` (decoded: no LABQ coding).
Pixels DescribeVipsImage(VipsImage* image);

// `*out` (a new reference) is `in` as 8-bit grey or sRGB, with or without alpha, and `note` says
// what was converted (empty when nothing was); the colour profile goes when it no longer holds.
// False with `refusal` set for an image the filter does not take, or with libvips' error set
// when a conversion failed.
bool ForFilter(VipsImage* in, VipsImage** out, std::string& note, std::string& refusal);

} // namespace tarnvik::kit

#endif
