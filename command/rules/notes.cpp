// The wording of the notes both commands share.
#include "rules/notes.h"

namespace tarnvik::rules {

// A const array at namespace scope is private to its source file by default; the extern
// declarations in the included header are what let other files link to these.
const char kPaletteNote[] = "palette image recoloured as 8-bit RGB";
const char kDamagedProfileNote[] = "damaged colour profile dropped: not an ICC profile";

std::string ConversionNote(const std::string& kind, bool grey)
{
    return kind + " image converted to 8-bit " + (grey ? "grey" : "sRGB") + " for the filter";
}

std::string AlphaFlattenedNote(const std::string& format)
{
    return "alpha flattened onto black, as " + format + " has none";
}

} // namespace tarnvik::rules
