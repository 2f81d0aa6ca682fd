// WebAssembly rounds every operation to nearest and has no other mode: there is nothing to save
// or set, and the colour model's own operations round toward zero (toward_zero.h).
#include "rounding_mode.h"

namespace tarnvik {

SavedRoundingMode EnterRoundTowardZero() { return SavedRoundingMode{{0, 0}}; }

void RestoreRoundingMode(const SavedRoundingMode&) {}

} // namespace tarnvik
