// Whether a decoded frame carries metadata worth a note when it is lost: a colour profile, EXIF,
// XMP or IPTC, as WIC's metadata readers show them.
#ifndef TARNVIK_COMMAND_WIC_METADATA_PRESENCE_H
#define TARNVIK_COMMAND_WIC_METADATA_PRESENCE_H

#include <wincodec.h>

namespace tarnvik::pipeline {

bool HasMetadata(IWICBitmapFrameDecode* frame);

} // namespace tarnvik::pipeline

#endif
