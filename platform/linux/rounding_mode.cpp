// Rounding mode through <fenv.h>, for CPUs with one floating-point control register (AArch64:
// FPCR; glibc changes its rounding bits alone). x86-64 uses platform/x86_64/rounding_mode.cpp.
// The green table's tool also uses this one on the build machine: it sets both modes there.
#include "rounding_mode.h"

#include <fenv.h>

namespace tarnvik {

SavedRoundingMode EnterRoundTowardZero()
{
    SavedRoundingMode saved = {{static_cast<uint32_t>(fegetround()), 0}};
    fesetround(FE_TOWARDZERO);
    return saved;
}

void RestoreRoundingMode(const SavedRoundingMode& saved)
{
    fesetround(static_cast<int>(saved.words[0]));
}

} // namespace tarnvik
