// The command's pipeline from memory to memory, for the fuzz target: the same loading checks,
// conversions and filter step as files get, without touching the file system.
#ifndef TARNVIK_COMMAND_VIPS_BUFFER_PIPELINE_H
#define TARNVIK_COMMAND_VIPS_BUFFER_PIPELINE_H

#include <stddef.h>
#include <stdint.h>

#include <string>

#include "filter_module.h"

namespace tarnvik::pipeline {

// Decodes `data` (any format libvips loads here), recolours it and encodes it in `format`
// (".png", ".jpg", ...) into `encoded`. Images of more than `maxPixels` are refused from their
// header. False, with `error` set, on any failure.
bool RecolourBuffer(kit::FilterModule& module, const void* data, size_t size, const char* format, uint64_t maxPixels,
                    std::string& encoded, std::string& error);

} // namespace tarnvik::pipeline

#endif
