// What the filter takes from an image: from its samples' depth and sign, its colour space, its
// alpha and palette, to what it is converted to, the note saying so, whether its colour profile
// still holds, or why it is refused. Every host asks here, so that all of them say the same.
#ifndef TARNVIK_KIT_FILTER_INTAKE_H
#define TARNVIK_KIT_FILTER_INTAKE_H

#include <string>

namespace tarnvik::kit {

// The samples' depth: 8 bits or fewer, 16, 32 (integers), float, double, or complex values.
enum class SampleDepth { k8, k16, k32, kFloat, kDouble, kComplex };

// The colour space the samples are in. kOther is named by `Pixels::spaceName`.
enum class ColourSpace { kGrey, kRgb, kCmyk, kLab, kOther };

// An image as a host's loader hands it over.
struct Pixels {
    SampleDepth depth = SampleDepth::k8;
    bool signedSamples = false;
    ColourSpace space = ColourSpace::kRgb;
    const char* spaceName = "";  // the space's own name, for kOther ("scrgb", "xyz" ...)
    int colourBands = 3;         // bands without alpha
    bool alpha = false;
    bool palette = false;  // colours from a palette, expanded by the loader
};

// How the samples reach the filter's 8-bit grey or sRGB.
enum class Conversion {
    kNone,        // as they are
    kHighByte,    // 16-bit grey: the high byte of each sample (signed samples below 0 clipped to 0)
    kColourSpace  // the host's own conversion into 8-bit grey or sRGB
};

struct Intake {
    std::string refusal;  // empty when the filter takes the image
    bool grey = false;    // 8-bit grey, else 8-bit sRGB; alpha stays when there is one
    Conversion conversion = Conversion::kNone;
    std::string note;          // what was changed, for the user; empty when nothing was
    bool keepProfile = true;   // the colour profile still describes the converted colours
};

Intake Take(const Pixels& pixels);

// "16-bit RGB image converted to 8-bit sRGB for the filter": the note for an image of `kind`
// converted to the filter's grey (`grey`) or sRGB. For a host whose formats have names of their
// own; Take says what every other image gets.
std::string ConversionNote(const std::string& kind, bool grey);

// A palette image: its colours are recoloured as they are.
extern const char kPaletteNote[];

// The reason an image of signed 8-bit samples is refused with.
extern const char kSigned8Text[];

} // namespace tarnvik::kit

#endif
