// The input side of the libvips pipeline: a file opened by its content, and its pixels as the
// filter takes them.
#ifndef TARNVIK_COMMAND_VIPS_LOAD_H
#define TARNVIK_COMMAND_VIPS_LOAD_H

#include <string>

#include "vips_support.h"

namespace pipeline {

// libvips picks the loader by the file's content, never by its name ("-" is standard input).
// Every page and frame is read, as one tall image with a page height. Sequential access streams
// the file through in strips; any decoding error fails the file. Images over the size limit are
// refused from the header.
bool Load(const std::string& path, Ref& image, std::string& error);

// The image as the filter takes it: 8-bit grey or sRGB, each with or without alpha. Images that
// need converting first get a line in `note`; images that cannot be are refused.
bool ForFilter(VipsImage* loaded, Ref& result, std::string& note, std::string& error);

} // namespace pipeline

#endif
