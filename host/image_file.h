// Reading and writing image files through stb_image and stb_image_write.
#ifndef TARNVIK_HOST_IMAGE_FILE_H
#define TARNVIK_HOST_IMAGE_FILE_H

#include <stdint.h>

#include <string>
#include <vector>

// Pixels as the file holds them: 1 grey, 2 grey + alpha, 3 RGB or 4 RGBA bytes per pixel.
struct Image {
    int width = 0, height = 0, channels = 0;
    std::vector<uint8_t> pixels;
};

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
