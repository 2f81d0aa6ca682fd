// A GIF's first frame placed on its logical screen, as viewers show it and libvips reads it:
// outside the frame's rectangle, transparent black (black without alpha).
#ifndef TARNVIK_COMMAND_WIC_SCREEN_PLACEMENT_H
#define TARNVIK_COMMAND_WIC_SCREEN_PLACEMENT_H

#include <wincodec.h>

namespace tarnvik::pipeline {

// A source of `screenWidth` x `screenHeight` pixels of `bytesPerPixel` bytes that shows
// `frame` (in the same pixel format) with its top left corner at (`left`, `top`); null when
// memory is short.
IWICBitmapSource* PlaceOnScreen(IWICBitmapSource* frame, unsigned bytesPerPixel, UINT screenWidth, UINT screenHeight,
                                UINT left, UINT top);

} // namespace tarnvik::pipeline

#endif
