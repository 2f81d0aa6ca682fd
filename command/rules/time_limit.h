// How long a file of a batch may take before it is given up, so that a decoder caught in a loop
// fails its own file and frees its slot for the rest of the batch.
#ifndef TARNVIK_COMMAND_TIME_LIMIT_H
#define TARNVIK_COMMAND_TIME_LIMIT_H

#include <stdint.h>

#include <string>

namespace tarnvik::rules {

// --time-limit's default: seconds per megapixel. Decoders and encoders here run at some tens of
// megapixels a second, so this is hundreds of times what a sound file takes.
const double kDefaultSecondsPerMegapixel = 10;
// Every file is counted as at least this many megapixels: the time to start, and a file whose
// size is not known yet (its decoder still on the header).
const double kLeastMegapixels = 6;

// Seconds a file of `pixels` (0: not known yet) may take at `perMegapixel`; 0 for no limit.
double TimeLimitSeconds(uint64_t pixels, double perMegapixel);

// The reason given for a file past its limit.
std::string TimeLimitText(double seconds, uint64_t pixels);

// Reads --time-limit's value (seconds per megapixel, 0 for none); false when it is no number.
bool ParseSecondsPerMegapixel(const char* text, double& seconds);

} // namespace tarnvik::rules

#endif
