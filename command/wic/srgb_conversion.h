// --srgb on Windows: a frame's colour profile read through WIC, and its pixels converted to sRGB
// as they are copied, through the system's colour management (ICM's mscms.dll; Wine's runs lcms2).
#ifndef TARNVIK_COMMAND_WIC_SRGB_CONVERSION_H
#define TARNVIK_COMMAND_WIC_SRGB_CONVERSION_H

#include <wincodec.h>

#include <string>

namespace tarnvik::pipeline {

// The sRGB profile a converted image is tagged with (the kit's kit/srgb.icc, libvips' own).
const std::string& SrgbProfile();

// The first ICC profile among `frame`'s colour contexts, else a JPEG's at `path` from its own
// segments; empty when it has none.
std::string EmbeddedProfile(IWICImagingFactory* factory, IWICBitmapFrameDecode* frame, const std::wstring& path);

// What --srgb does to a frame of `channels` channels with `profile`: "converted from Display P3
// to sRGB"; empty where its values stay (grey, no profile, the sRGB profile itself) or are
// converted as without --srgb (a CMYK profile).
std::string SrgbConversion(unsigned channels, const std::string& profile);

// `pixels` (BGR or BGRA rows, alpha kept) converted from `profile` to sRGB as they are copied; null,
// with the reason, when the system cannot convert from that profile.
IWICBitmapSource* ConvertToSrgb(IWICBitmapSource* pixels, unsigned channels, const std::string& profile,
                                std::string& error);

} // namespace tarnvik::pipeline

#endif
