// Saving, setting and restoring the calling thread's floating-point rounding mode.
// Each platform implements the two functions in its own rounding_mode.cpp.
#ifndef TARNVIK_ROUNDING_MODE_H
#define TARNVIK_ROUNDING_MODE_H

#include <stdint.h>

namespace tarnvik {

// Whatever the platform needs to put the caller's mode back exactly.
struct SavedRoundingMode {
    uint32_t words[2];
};

SavedRoundingMode EnterRoundTowardZero();
void RestoreRoundingMode(const SavedRoundingMode& saved);

// Rounds toward zero for its lifetime. The functions are out of line on purpose: the calls
// keep the compiler from moving floating-point work across the mode switches.
class RoundTowardZeroScope {
public:
    RoundTowardZeroScope() : saved_(EnterRoundTowardZero()) {}
    ~RoundTowardZeroScope() { RestoreRoundingMode(saved_); }

private:
    RoundTowardZeroScope(const RoundTowardZeroScope&);
    RoundTowardZeroScope& operator=(const RoundTowardZeroScope&);
    SavedRoundingMode saved_;
};

} // namespace tarnvik

#endif
