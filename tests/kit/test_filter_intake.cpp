// The intake table: what every host converts an image to, the note it prints, whether the
// profile stays, and what it refuses.
#include <gtest/gtest.h>

#include "filter_intake.h"

namespace {

using tarnvik::kit::ColourSpace;
using tarnvik::kit::Conversion;
using tarnvik::kit::Pixels;
using tarnvik::kit::SampleDepth;

// Checks Take against a table of image descriptions, each row pairing the input with the full
// answer expected for it. Make builds the input of a row, kCases lists the rows, and the one test
// walks them in order. The refusal decides the path: it is compared first, and the conversion,
// note and profile count only for an image that is accepted. A new kind of image needs only a new
// row.
struct Case {
    const char* name;
    Pixels pixels;
    // Empty for an image that is accepted; otherwise the whole message, compared word for word.
    const char* refusal;
    // Follows the number of colour bands, not the named space: the row with one band said to be
    // RGB still expects true.
    bool grey;
    Conversion conversion;
    const char* note;
    // False in the rows where the colour space itself changes, such as CMYK to sRGB or RGB to
    // grey; a change of depth alone keeps the profile.
    bool keepProfile;
};

// The defaults leave out what most rows lack; spaceName is given only with kOther, where the note
// has to quote it, as in "float scrgb image".
Pixels Make(SampleDepth depth, bool signedSamples, ColourSpace space, int colourBands, bool alpha = false,
            bool palette = false, const char* spaceName = "")
{
    Pixels pixels;
    pixels.depth = depth;
    pixels.signedSamples = signedSamples;
    pixels.space = space;
    pixels.spaceName = spaceName;
    // Alpha is not counted here: the row with two colour bands and alpha is refused as "an image
    // of 3 bands".
    pixels.colourBands = colourBands;
    pixels.alpha = alpha;
    pixels.palette = palette;
    return pixels;
}

// Values follow the field order of Case. In the refused rows at the end, those after the refusal
// are fillers that the test does not compare.
const Case kCases[] = {
    {"8-bit RGB as it is", Make(SampleDepth::k8, false, ColourSpace::kRgb, 3), "", false, Conversion::kNone, "", true},
    {"8-bit grey + alpha as it is", Make(SampleDepth::k8, false, ColourSpace::kGrey, 1, true), "", true,
     Conversion::kNone, "", true},
    {"palette", Make(SampleDepth::k8, false, ColourSpace::kRgb, 3, true, true), "", false, Conversion::kNone,
     "palette image recoloured as 8-bit RGB", true},
    {"16-bit grey from the high byte", Make(SampleDepth::k16, false, ColourSpace::kGrey, 1), "", true,
     Conversion::kHighByte, "16-bit grey image converted to 8-bit grey for the filter", true},
    {"signed 16-bit grey + alpha", Make(SampleDepth::k16, true, ColourSpace::kGrey, 1, true), "", true,
     Conversion::kHighByte, "signed 16-bit grey image converted to 8-bit grey for the filter", true},
    {"16-bit RGB keeps its profile", Make(SampleDepth::k16, false, ColourSpace::kRgb, 3, true), "", false,
     Conversion::kColourSpace, "16-bit RGB image converted to 8-bit sRGB for the filter", true},
    {"8-bit CMYK to sRGB drops its profile", Make(SampleDepth::k8, false, ColourSpace::kCmyk, 4), "", false,
     Conversion::kColourSpace, "8-bit CMYK image converted to 8-bit sRGB for the filter", false},
    {"32-bit grey through a conversion", Make(SampleDepth::k32, false, ColourSpace::kGrey, 1), "", true,
     Conversion::kColourSpace, "32-bit grey image converted to 8-bit grey for the filter", true},
    {"float Lab", Make(SampleDepth::kFloat, true, ColourSpace::kLab, 3), "", false, Conversion::kColourSpace,
     "float Lab image converted to 8-bit sRGB for the filter", false},
    {"a space by its own name", Make(SampleDepth::kFloat, false, ColourSpace::kOther, 3, false, false, "scrgb"), "",
     false, Conversion::kColourSpace, "float scrgb image converted to 8-bit sRGB for the filter", false},
    {"8-bit grey said to be RGB", Make(SampleDepth::k8, false, ColourSpace::kRgb, 1), "", true,
     Conversion::kColourSpace, "8-bit RGB image converted to 8-bit grey for the filter", false},
    {"signed 8-bit", Make(SampleDepth::k8, true, ColourSpace::kRgb, 3),
     "signed 8-bit samples are not an image the filter can take", false, Conversion::kNone, "", true},
    {"complex", Make(SampleDepth::kComplex, false, ColourSpace::kRgb, 3),
     "complex-valued pixels are not an image the filter can take", false, Conversion::kNone, "", true},
    {"two colour bands", Make(SampleDepth::k8, false, ColourSpace::kOther, 2, true, false, "multiband"),
     "an image of 3 bands is not grey, RGB or CMYK", false, Conversion::kNone, "", true},
    {"five bands that are not CMYK", Make(SampleDepth::k8, false, ColourSpace::kRgb, 5),
     "an image of 5 bands is not grey, RGB or CMYK", false, Conversion::kNone, "", true},
};

TEST(FilterIntake, EachKindOfImageGetsItsConversionNoteAndProfile)
{
    for (const Case& c : kCases) {
        // All rows share the same expectations, so a failure needs the row's name to be traced.
        SCOPED_TRACE(c.name);
        const tarnvik::kit::Intake intake = tarnvik::kit::Take(c.pixels);
        // Compared for accepted rows too, so an image refused by mistake fails here.
        EXPECT_EQ(intake.refusal, c.refusal);
        // Tests the actual refusal, not the expected one: a row refused by mistake reports that
        // once, without further mismatches.
        if (!intake.refusal.empty())
            continue;
        EXPECT_EQ(intake.grey, c.grey);
        EXPECT_EQ(intake.conversion, c.conversion);
        EXPECT_EQ(intake.note, c.note);
        EXPECT_EQ(intake.keepProfile, c.keepProfile);
    }
}

} // namespace
