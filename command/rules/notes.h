// The notes both commands print about what the output format changed, written once so that
// tarnvik and tarnvik.exe say the same, word for word (what the filter takes is noted by
// kit/filter_intake.h, for every host).
#ifndef TARNVIK_COMMAND_RULES_NOTES_H
#define TARNVIK_COMMAND_RULES_NOTES_H

#include <string>

namespace tarnvik::rules {

// A colour profile that is no ICC profile, dropped so that the pixels are written without it.
extern const char kDamagedProfileNote[];

// "alpha flattened onto black, as JPEG has none": alpha written in a format that holds none
// (`format` as a format's name, such as "JPEG"); both commands flatten as libvips does.
std::string AlphaFlattenedNote(const std::string& format);

} // namespace tarnvik::rules

#endif
