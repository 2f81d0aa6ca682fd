// The ICC header's own checks: 128 bytes, the profile's size first, the signature at byte 36.
#include "icc_profile.h"

#include <stdint.h>
#include <string.h>

namespace tarnvik::pipeline {

bool DropDamagedProfile(VipsImage* image)
{
    const void* data = nullptr;
    size_t length = 0;
    if (vips_image_get_typeof(image, VIPS_META_ICC_NAME) == 0 ||
        vips_image_get_blob(image, VIPS_META_ICC_NAME, &data, &length) != 0)
        return false;
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    const bool sound = length >= 128 &&
                       ((uint64_t(bytes[0]) << 24) | (bytes[1] << 16) | (bytes[2] << 8) | bytes[3]) <= length &&
                       memcmp(bytes + 36, "acsp", 4) == 0;
    if (!sound)
        vips_image_remove(image, VIPS_META_ICC_NAME);
    return !sound;
}

} // namespace tarnvik::pipeline
