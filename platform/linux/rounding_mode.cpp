// Rounding mode through <fenv.h>, which sets both the x87 and the SSE rounding on x86.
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
