// The notes both commands print about what the filter or the output format changed, written
// once so that tarnvik and tarnvik.exe say the same, word for word.
#ifndef TARNVIK_COMMAND_RULES_NOTES_H
#define TARNVIK_COMMAND_RULES_NOTES_H

#include <string>

namespace tarnvik::rules {

// "16-bit RGB image converted to 8-bit sRGB for the filter": what a note says of an image of
// `kind` that was converted to the filter's grey (`grey`) or sRGB.
std::string ConversionNote(const std::string& kind, bool grey);

// A palette image: its colours are recoloured as they are.
extern const char kPaletteNote[];

// A colour profile that is no ICC profile, dropped so that the pixels are written without it.
extern const char kDamagedProfileNote[];

// "alpha flattened onto black, as JPEG has none": alpha written in a format that holds none
// (`format` as a format's name, such as "JPEG"); both commands flatten as libvips does.
std::string AlphaFlattenedNote(const std::string& format);

} // namespace tarnvik::rules

#endif
