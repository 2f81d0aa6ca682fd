// Grey of other depths as 8-bit grey, through WIC's own bitmap source interface: 16-bit grey by
// the high byte of each sample, 2- and 4-bit grey by repeating their bits, as libvips, and so
// the Linux command, reads them.
#ifndef TARNVIK_COMMAND_WIC_GREY_DEPTHS_H
#define TARNVIK_COMMAND_WIC_GREY_DEPTHS_H

#include <wincodec.h>

namespace tarnvik::pipeline {

// A new source (one reference, the caller's) that gives `source`'s 16bppGray pixels as
// 8bppGray, each sample's high byte, or null when out of memory. With `signedSamples`, the
// samples are signed and negative ones become 0, as on Linux (0 to 32767 become 0 to 127).
IWICBitmapSource* NarrowGrey16(IWICBitmapSource* source, bool signedSamples = false);

// The same for 2bppGray or 4bppGray (`bits` 2 or 4): 1 of 3 becomes 85, 1 of 15 becomes 17.
IWICBitmapSource* WidenLowBitGrey(IWICBitmapSource* source, unsigned bits);

} // namespace tarnvik::pipeline

#endif
