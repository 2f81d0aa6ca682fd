// The wording of the notes both commands share.
#include "rules/notes.h"

namespace tarnvik::rules {

const char kDamagedProfileNote[] = "damaged colour profile dropped: not an ICC profile";

std::string AlphaFlattenedNote(const std::string& format)
{
    return "alpha flattened onto black, as " + format + " has none";
}

} // namespace tarnvik::rules
