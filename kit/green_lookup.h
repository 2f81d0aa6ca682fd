// The green byte of every (largest, smallest) pair, made by the module's own Process: for hosts
// that recolour elsewhere (a GPU shader) and take blue and red as the largest and smallest byte.
#ifndef TARNVIK_KIT_GREEN_LOOKUP_H
#define TARNVIK_KIT_GREEN_LOOKUP_H

#include <stdint.h>

#include <string>
#include <vector>

#include "filter_module.h"

namespace tarnvik::kit {

// 256 x 256 bytes: row `largest`, column `smallest`; a column past the row holds the pair the
// other way round. Runs `filter` on one image of all the pairs. False, with `error` set, when
// memory is short or the module gives any pair a blue or red byte other than its largest and
// smallest, which such a host relies on.
bool MakeGreenLookup(FilterObject& filter, std::vector<uint8_t>& table, std::string& error);

const int kGreenLookupSide = 256;

} // namespace tarnvik::kit

#endif
