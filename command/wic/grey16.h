// 16-bit grey pixels as 8-bit grey, through WIC's own bitmap source interface.
#ifndef TARNVIK_COMMAND_WIC_GREY16_H
#define TARNVIK_COMMAND_WIC_GREY16_H

#include <wincodec.h>

namespace tarnvik::pipeline {

// A new source (one reference, the caller's) that gives `source`'s 16bppGray pixels as
// 8bppGray, each sample's high byte, or null when out of memory.
IWICBitmapSource* NarrowGrey16(IWICBitmapSource* source);

} // namespace tarnvik::pipeline

#endif
