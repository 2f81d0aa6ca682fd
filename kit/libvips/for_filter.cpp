// The intake table's conversions done with libvips.
#include "for_filter.h"

namespace tarnvik::kit {
namespace {

// The sign is dropped here, so UCHAR and CHAR both give k8; DescribeVipsImage records it
// separately. Both complex formats fall to the default, which Take refuses.
SampleDepth DepthOf(VipsBandFormat format)
{
    switch (format) {
    case VIPS_FORMAT_UCHAR: case VIPS_FORMAT_CHAR: return SampleDepth::k8;
    case VIPS_FORMAT_USHORT: case VIPS_FORMAT_SHORT: return SampleDepth::k16;
    case VIPS_FORMAT_UINT: case VIPS_FORMAT_INT: return SampleDepth::k32;
    case VIPS_FORMAT_FLOAT: return SampleDepth::kFloat;
    case VIPS_FORMAT_DOUBLE: return SampleDepth::kDouble;
    default: return SampleDepth::kComplex;
    }
}

// Replaces `*image` by what `step` makes of it (libvips' way: non-zero when it failed); false,
// leaving `*image` as it was, when it failed.
template <typename Step>
bool Then(VipsImage** image, Step step)
{
    VipsImage* next = nullptr;
    if (step(*image, &next))
        return false;
    // Only the reference held here is dropped: a libvips result keeps its own on the image it is
    // computed from.
    g_object_unref(*image);
    *image = next;
    return true;
}

} // namespace

Pixels DescribeVipsImage(VipsImage* image)
{
    Pixels pixels;
    pixels.depth = DepthOf(image->BandFmt);
    // CHAR is the case Take refuses; SHORT and INT go on to be converted.
    pixels.signedSamples = image->BandFmt == VIPS_FORMAT_CHAR || image->BandFmt == VIPS_FORMAT_SHORT ||
                           image->BandFmt == VIPS_FORMAT_INT;
    // The guess checks the image's stated interpretation against its bands and format, so a header
    // that contradicts them does not decide the space.
    const VipsInterpretation space = vips_image_guess_interpretation(image);
    switch (space) {
    case VIPS_INTERPRETATION_sRGB: case VIPS_INTERPRETATION_RGB16: pixels.space = ColourSpace::kRgb; break;
    case VIPS_INTERPRETATION_B_W: case VIPS_INTERPRETATION_GREY16: pixels.space = ColourSpace::kGrey; break;
    case VIPS_INTERPRETATION_CMYK: pixels.space = ColourSpace::kCmyk; break;
    case VIPS_INTERPRETATION_LAB: case VIPS_INTERPRETATION_LABQ: case VIPS_INTERPRETATION_LABS:
        pixels.space = ColourSpace::kLab;
        break;
    default:
        pixels.space = ColourSpace::kOther;
        pixels.spaceName = vips_enum_nick(VIPS_TYPE_INTERPRETATION, space);
    }
    pixels.alpha = vips_image_hasalpha(image);
    // RGBA has 4 bands and gives 3; grey with alpha has 2 and gives 1, so Take does not refuse it
    // as a two-band image.
    pixels.colourBands = image->Bands - (pixels.alpha ? 1 : 0);
    // Only the field's presence counts, not its value: the type is 0 when there is no such field.
    pixels.palette = vips_image_get_typeof(image, "palette-bit-depth") != 0;
    return pixels;
}

// On true the caller owns a reference in `*out`. On false `*out` is untouched, and `refusal` is
// set only when Take turned the image down, not when a libvips call failed.
bool ForFilter(VipsImage* in, VipsImage** out, std::string& note, std::string& refusal)
{
    VipsImage* image = in;
    // Then releases the image it replaces, so this extra reference keeps the caller's own intact.
    // With nothing to convert, `*out` is `in` itself, holding this reference.
    g_object_ref(in);
    // Packed codings are unpacked first, so that the format and bands described to Take are those
    // of real samples.
    if (image->Coding != VIPS_CODING_NONE &&
        !Then(&image, [](VipsImage* from, VipsImage** to) { return vips_image_decode(from, to); })) {
        g_object_unref(image);
        return false;
    }
    const Intake intake = Take(DescribeVipsImage(image));
    if (!intake.refusal.empty()) {
        refusal = intake.refusal;
        g_object_unref(image);
        return false;
    }
    bool done = true;
    if (intake.conversion == Conversion::kHighByte) {
        // Negative samples clipped to 0 first, as libvips' cast to unsigned does.
        if (image->BandFmt == VIPS_FORMAT_SHORT)
            done = Then(&image, [](VipsImage* from, VipsImage** to) { return vips_cast_ushort(from, to, nullptr); });
        // The shift takes 0xABCD to 0xAB but leaves the samples 16 bits wide; the cast below
        // narrows them without loss. The copy relabels them as 8-bit grey.
        done = done &&
               Then(&image, [](VipsImage* from, VipsImage** to) { return vips_rshift_const1(from, to, 8, nullptr); }) &&
               Then(&image, [](VipsImage* from, VipsImage** to) {
                   return vips_copy(from, to, "interpretation", VIPS_INTERPRETATION_B_W, nullptr);
               });
    } else if (intake.conversion == Conversion::kColourSpace) {
        const VipsInterpretation target = intake.grey ? VIPS_INTERPRETATION_B_W : VIPS_INTERPRETATION_sRGB;
        done = Then(&image, [target](VipsImage* from, VipsImage** to) {
            return vips_colourspace(from, to, target, nullptr);
        });
    }
    if (done && image->BandFmt != VIPS_FORMAT_UCHAR)
        done = Then(&image, [](VipsImage* from, VipsImage** to) { return vips_cast_uchar(from, to, nullptr); });
    if (!done) {
        g_object_unref(image);
        return false;
    }
    // A profile is dropped only after a conversion has replaced `image`, so `in` keeps its own.
    if (!intake.keepProfile)
        vips_image_remove(image, VIPS_META_ICC_NAME);
    note = intake.note;
    *out = image;
    return true;
}

} // namespace tarnvik::kit
