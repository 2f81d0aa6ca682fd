// The output side of the libvips pipeline: the saver the output's name picks, through a
// temporary file, or standard output.
#ifndef TARNVIK_COMMAND_VIPS_SAVE_H
#define TARNVIK_COMMAND_VIPS_SAVE_H

#include <string>

#include "formats.h"
#include "image_pipeline.h"
#include "vips_support.h"

namespace tarnvik::pipeline {

// Saves through a temporary file beside the target, renamed into place only when complete, with
// `saver`, the one FindSaver gave for `output` (which may carry saver options: "out.jpg[Q=90]").
bool Save(VipsImage* image, const SaverTraits& saver, const std::string& output, const ProgressFunction& progress,
          std::string& error);

// Writes standard output in `format`, an extension with saver options: ".jpg[Q=90]". A TIFF is
// made whole in memory first, and refused when it could take more than `budgetBytes`.
bool SaveToStandardOutput(VipsImage* image, const std::string& format, uint64_t budgetBytes,
                          const ProgressFunction& progress, std::string& error);

// Encodes `image` in `format` (".png", ".jpg", ...) into `encoded`.
bool SaveToBuffer(VipsImage* image, const char* format, std::string& encoded, std::string& error);

} // namespace tarnvik::pipeline

#endif
