// Pixels in memory, as an image file holds them.
#ifndef TARNVIK_COMMAND_PIXELS_H
#define TARNVIK_COMMAND_PIXELS_H

#include <stdint.h>

#include <vector>

namespace tarnvik {

// 1 grey, 2 grey + alpha, 3 RGB or 4 RGBA bytes per pixel, rows without padding.
struct Image {
    int width = 0, height = 0, channels = 0;
    std::vector<uint8_t> pixels;
};

} // namespace tarnvik

#endif
