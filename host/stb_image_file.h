// Reading and writing image files through stb_image and stb_image_write.
#ifndef TARNVIK_HOST_STB_IMAGE_FILE_H
#define TARNVIK_HOST_STB_IMAGE_FILE_H

#include <stdint.h>

#include <string>

#include "pixels.h"

// The largest image the host will take, in pixels: it holds the file's pixels and a 24-bit
// copy, so this keeps both well inside the address space.
uint64_t MaxImagePixels();

// Reads PNG, JPEG, BMP, TGA, GIF (first frame), PSD, HDR, PIC or PNM. On failure says why.
bool ReadImage(const std::string& path, Image& image, std::string& error);

// True when `path` ends in an extension that WriteImage can write (.png or .bmp).
bool CanWriteImage(const std::string& path);

// Writes PNG or BMP by extension, through a temporary file beside `path` renamed into place,
// so that an existing file is untouched when anything fails.
bool WriteImage(const std::string& path, const Image& image, std::string& error);

#endif
