// How long a file of a batch may take before it is given up, so that a decoder caught in a loop
// fails its own file and frees its slot for the rest of the batch.
#ifndef TARNVIK_COMMAND_TIME_LIMIT_H
#define TARNVIK_COMMAND_TIME_LIMIT_H

#include <stdint.h>

#include <chrono>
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

// The clock of one file in flight, for either runner: started when the file starts (again when
// it goes on after waiting for room in the memory budget).
class FileClock {
public:
    void Start() { started_ = std::chrono::steady_clock::now(); }
    // Seconds a file of `pixels` has left at `perMegapixel` (negative once past its limit); the
    // limit in `limit`, 0 for none.
    double SecondsLeft(uint64_t pixels, double perMegapixel, double& limit) const;

private:
    std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
};

// The reason given for a file past its limit.
std::string TimeLimitText(double seconds, uint64_t pixels);

// Reads --time-limit's value (seconds per megapixel, 0 for none); false when it is no number.
bool ParseSecondsPerMegapixel(const char* text, double& seconds);

} // namespace tarnvik::rules

#endif
