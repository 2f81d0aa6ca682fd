// 2- and 4-bit grey widened to 8 bits by repeating each sample's bits (85 for 1 of 3, 17 for
// 1 of 15), as libvips, and so the Linux command, reads them.
#ifndef TARNVIK_COMMAND_WIC_LOW_BIT_GREY_H
#define TARNVIK_COMMAND_WIC_LOW_BIT_GREY_H

#include <wincodec.h>

namespace tarnvik::pipeline {

// A source of `source` (2bppGray or 4bppGray, `bits` 2 or 4) as 8bppGray; null when memory is short.
IWICBitmapSource* WidenLowBitGrey(IWICBitmapSource* source, unsigned bits);

} // namespace tarnvik::pipeline

#endif
