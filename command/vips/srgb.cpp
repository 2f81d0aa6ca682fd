// Colour-managed intake: lcms2 (through libvips) converts, lcms2 names the profile.
#include "srgb.h"

#include <string.h>

#include <lcms2.h>

namespace tarnvik::pipeline {
namespace {

// True when `image` carries libvips' own sRGB profile: its values are sRGB already.
bool TaggedWithLibvipsSrgb(VipsImage* image)
{
    const void* data = nullptr;
    size_t size = 0;
    VipsBlob* srgb = nullptr;
    if (vips_image_get_blob(image, VIPS_META_ICC_NAME, &data, &size) != 0 || vips_profile_load("srgb", &srgb, nullptr) != 0)
        return false;
    size_t srgbSize = 0;
    const void* srgbData = vips_blob_get(srgb, &srgbSize);
    const bool same = size == srgbSize && memcmp(data, srgbData, size) == 0;
    vips_area_unref(VIPS_AREA(srgb));
    return same;
}

// Colour images whose profile libvips can convert from; other kinds go to the filter's intake
// as they are (it converts or refuses them) and are tagged sRGB after it.
bool Converts(VipsImage* image)
{
    switch (vips_image_guess_interpretation(image)) {
    case VIPS_INTERPRETATION_sRGB:
    case VIPS_INTERPRETATION_RGB16:
        return vips_image_get_typeof(image, VIPS_META_ICC_NAME) != 0 && !TaggedWithLibvipsSrgb(image);
    case VIPS_INTERPRETATION_CMYK: return true;  // without a profile, libvips' own CMYK profile
    default: return false;
    }
}

bool IsGrey(VipsImage* image)
{
    const VipsInterpretation kind = vips_image_guess_interpretation(image);
    return kind == VIPS_INTERPRETATION_B_W || kind == VIPS_INTERPRETATION_GREY16;
}

// The profile's own description ("Display P3"), or a stand-in where it has none.
std::string ProfileName(VipsImage* image)
{
    const void* data = nullptr;
    size_t size = 0;
    if (vips_image_get_typeof(image, VIPS_META_ICC_NAME) == 0)
        return "libvips' CMYK profile (the image has none)";
    if (vips_image_get_blob(image, VIPS_META_ICC_NAME, &data, &size) != 0)
        return "its profile";
    std::string name;
    if (cmsHPROFILE profile = cmsOpenProfileFromMem(data, cmsUInt32Number(size))) {
        char text[256] = "";
        if (cmsGetProfileInfoASCII(profile, cmsInfoDescription, "en", "US", text, sizeof text) > 1)
            name = text;
        cmsCloseProfile(profile);
    }
    return name.empty() ? "its unnamed profile" : name;
}

} // namespace

std::string SrgbConversion(VipsImage* image)
{
    return Converts(image) ? "converted from " + ProfileName(image) + " to sRGB" : "";
}

bool ToSrgb(VipsImage* image, Ref& converted, std::string& error)
{
    if (IsGrey(image)) {
        converted.Reset(image);
        g_object_ref(image);
        return true;
    }
    int failed = 0;
    if (Converts(image)) {
        // libvips attaches its sRGB profile to the result; relative colorimetric is its default.
        failed = vips_icc_transform(image, converted.out(), "srgb", "embedded", TRUE, "intent", VIPS_INTENT_RELATIVE,
                                    nullptr);
    } else {
        VipsBlob* srgb = nullptr;
        failed = vips_copy(image, converted.out(), nullptr) || vips_profile_load("srgb", &srgb, nullptr);
        if (!failed) {
            size_t size = 0;
            const void* data = vips_blob_get(srgb, &size);
            vips_image_set_blob_copy(converted.get(), VIPS_META_ICC_NAME, data, size);
            vips_area_unref(VIPS_AREA(srgb));
        }
    }
    if (failed) {
        error = "cannot convert it to sRGB: " + TakeVipsError();
        return false;
    }
    return true;
}

} // namespace tarnvik::pipeline
