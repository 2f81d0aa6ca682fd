// The time limit of a file of a batch, in proportion to its pixels.
#include "rules/time_limit.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>

namespace tarnvik::rules {

double TimeLimitSeconds(uint64_t pixels, double perMegapixel)
{
    // At 10 seconds per megapixel, 2 megapixels count as 6 and get 60 s, while 24 get 240 s. A
    // rate of 0 gives 0.
    return perMegapixel * std::max(kLeastMegapixels, double(pixels) / 1e6);
}

double FileClock::SecondsLeft(uint64_t pixels, double perMegapixel, double& limit) const
{
    limit = TimeLimitSeconds(pixels, perMegapixel);
    // With no limit this is the elapsed time negated, so a caller must look at `limit` before
    // taking a negative result as too late.
    return limit - std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
}

std::string TimeLimitText(double seconds, uint64_t pixels)
{
    char text[160];
    if (pixels == 0)
        snprintf(text, sizeof text, "given up after %.3g s, its time limit while its size was not known yet "
                 "(--time-limit)", seconds);
    else
        snprintf(text, sizeof text, "given up after %.3g s, its time limit for %.3g megapixels (--time-limit)",
                 seconds, double(pixels) / 1e6);
    return text;
}

bool ParseSecondsPerMegapixel(const char* text, double& seconds)
{
    char* end = nullptr;
    const double value = strtod(text, &end);
    // Empty text needs its own test, since strtod then leaves `end` at the terminator. The negated
    // comparison also refuses NaN, and the upper bound infinity.
    if (*text == '\0' || *end != '\0' || !(value >= 0) || value > 1e6)
        return false;
    seconds = value;
    return true;
}

} // namespace tarnvik::rules
