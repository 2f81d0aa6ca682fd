// Whether the system's JPEG encoder honours the quality option, found out once per process by
// encoding one small image at two qualities (Wine 8's encoder takes the option and ignores it).
#ifndef TARNVIK_COMMAND_WIC_JPEG_QUALITY_H
#define TARNVIK_COMMAND_WIC_JPEG_QUALITY_H

#include <wincodec.h>

namespace tarnvik::pipeline {

bool JpegEncoderTakesQuality(IWICImagingFactory* factory);

} // namespace tarnvik::pipeline

#endif
