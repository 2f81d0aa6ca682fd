// What an output in its input's own lossy format is written at: a JPEG at the quality its input
// was written at (estimated from its quantisation tables), a lossless WebP losslessly, unless
// the output's name asks otherwise ("out.jpg[Q=90]", --format jpg[Q=90]).
#ifndef TARNVIK_COMMAND_VIPS_KEPT_QUALITY_H
#define TARNVIK_COMMAND_VIPS_KEPT_QUALITY_H

#include <string>

#include "formats.h"

namespace tarnvik::pipeline {

struct OutputQuality {
    std::string option;  // to add to the saver's options ("Q=83", "lossless"); empty for none
    std::string text;    // for --dry-run: "JPEG quality 83, the input's"; empty for formats without one
};

// `saverName` is the output's name with the user's saver options ("out.jpg[strip]", or ".jpg"
// for a stream) and `saver` its saver; `input` the input's name, perhaps with loader options
// ("-": standard input, which cannot be looked at twice, keeps libvips' defaults).
OutputQuality QualityFor(const std::string& input, const SaverTraits& saver, const std::string& saverName);

// `name` with `option` added to its saver options: "out.jpg" and "Q=83" give "out.jpg[Q=83]".
std::string WithSaverOption(const std::string& name, const std::string& option);

} // namespace tarnvik::pipeline

#endif
