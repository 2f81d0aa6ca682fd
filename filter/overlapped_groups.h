// Runs a vector path over consecutive groups of pixels with the two conversions of neighbouring
// groups side by side: each conversion alone is a long chain of dependent steps, and the first
// one of the next group gives the CPU independent work while the second one of this group runs.
#ifndef TARNVIK_OVERLAPPED_GROUPS_H
#define TARNVIK_OVERLAPPED_GROUPS_H

#include <stddef.h>
#include <stdint.h>

namespace tarnvik {
namespace {

// ToHsv reads a group's bytes into the state between the conversions (saturation and value);
// ToBlue writes the group's recoloured bytes from it. Every group is read one step before it is
// written, so the source may be the destination. Returns how many pixels it recoloured: the
// whole groups, leaving the rest for the scalar path.
template <class State, size_t kGroupPixels, State (*ToHsv)(const uint8_t*), void (*ToBlue)(const State&, uint8_t*)>
inline size_t RecolourOverlappedGroups(const uint8_t* source, uint8_t* destination, size_t pixels)
{
    const size_t groups = pixels / kGroupPixels, groupBytes = 3 * kGroupPixels;
    if (groups == 0)
        return 0;
    State current = ToHsv(source);
    for (size_t k = 1; k < groups; ++k) {
        State next = ToHsv(source + groupBytes * k);
        ToBlue(current, destination + groupBytes * (k - 1));
        current = next;
    }
    ToBlue(current, destination + groupBytes * (groups - 1));
    return groups * kGroupPixels;
}

} // namespace
} // namespace tarnvik

#endif
