// The one table of what the filter takes, and the wording of its notes and refusals.
#include "filter_intake.h"

namespace tarnvik::kit {

const char kPaletteNote[] = "palette image recoloured as 8-bit RGB";
const char kSigned8Text[] = "signed 8-bit samples are not an image the filter can take";

namespace {

// "16-bit RGB", "float scRGB", "signed 16-bit grey": what a note says the image was.
std::string Describe(const Pixels& pixels)
{
    static const char* const kDepths[] = {"8-bit", "16-bit", "32-bit", "float", "double", "complex"};
    std::string kind = pixels.signedSamples && pixels.depth <= SampleDepth::k32 ? "signed " : "";
    kind += kDepths[int(pixels.depth)];
    switch (pixels.space) {
    case ColourSpace::kGrey: return kind + " grey";
    case ColourSpace::kRgb: return kind + " RGB";
    case ColourSpace::kCmyk: return kind + " CMYK";
    case ColourSpace::kLab: return kind + " Lab";
    default: return kind + " " + pixels.spaceName;
    }
}

} // namespace

std::string ConversionNote(const std::string& kind, bool grey)
{
    return kind + " image converted to 8-bit " + (grey ? "grey" : "sRGB") + " for the filter";
}

Intake Take(const Pixels& pixels)
{
    Intake intake;
    if (pixels.depth == SampleDepth::kComplex) {
        intake.refusal = "complex-valued pixels are not an image the filter can take";
        return intake;
    }
    // Signed 8-bit samples have no common meaning as colours (a conversion would clip the
    // negative half to black); wider signed samples are converted.
    if (pixels.depth == SampleDepth::k8 && pixels.signedSamples) {
        intake.refusal = kSigned8Text;
        return intake;
    }
    if (pixels.colourBands == 2 || (pixels.colourBands > 3 && pixels.space != ColourSpace::kCmyk)) {
        intake.refusal = "an image of " + std::to_string(pixels.colourBands + (pixels.alpha ? 1 : 0)) +
                         " bands is not grey, RGB or CMYK";
        return intake;
    }
    intake.grey = pixels.colourBands == 1;
    const ColourSpace target = intake.grey ? ColourSpace::kGrey : ColourSpace::kRgb;
    if (pixels.depth == SampleDepth::k8 && pixels.space == target) {
        if (pixels.palette)
            intake.note = kPaletteNote;
        return intake;
    }
    // 16-bit grey keeps the high byte of each sample, as a 16-bit RGB to sRGB conversion does;
    // a route through float sRGB and back lands one off on about a quarter of the samples.
    const bool grey16 = pixels.space == ColourSpace::kGrey && pixels.depth == SampleDepth::k16;
    intake.conversion = grey16 ? Conversion::kHighByte : Conversion::kColourSpace;
    // The same space at another depth keeps its profile; colours turned into sRGB values from
    // another space are no longer what the old profile describes.
    intake.keepProfile = pixels.space == target;
    intake.note = ConversionNote(Describe(pixels), intake.grey);
    return intake;
}

} // namespace tarnvik::kit
