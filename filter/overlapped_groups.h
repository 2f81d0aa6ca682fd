// Runs a vector path over consecutive groups of pixels with the two conversions of different
// groups side by side: each conversion alone is a long chain of dependent steps, and the first
// one of a group ahead gives the CPU independent work while the second one of this group runs.
#ifndef TARNVIK_OVERLAPPED_GROUPS_H
#define TARNVIK_OVERLAPPED_GROUPS_H

#include <stddef.h>
#include <stdint.h>

namespace tarnvik {
namespace {

// Two groups ahead keeps the widest paths busiest where there are 16 or more vector registers;
// 32-bit x86 has 8, and there the state of a second group ahead spills to memory.
const size_t kGroupsAhead = sizeof(void*) >= 8 ? 2 : 1;

// ToHsv reads a group's bytes into the state between the conversions (saturation and value);
// ToBlue writes the group's recoloured bytes from it. Every group is read before it is
// written, so the source may be the destination. Returns how many pixels it recoloured: the
// whole groups, leaving the rest for the scalar path.
template <class State, size_t kGroupPixels, State (*ToHsv)(const uint8_t*), void (*ToBlue)(const State&, uint8_t*)>
inline size_t RecolourOverlappedGroups(const uint8_t* source, uint8_t* destination, size_t pixels)
{
    const size_t groups = pixels / kGroupPixels, groupBytes = 3 * kGroupPixels;
    if (groups < 2) {
        if (groups == 1)
            ToBlue(ToHsv(source), destination);
        return groups * kGroupPixels;
    }
    State first = ToHsv(source);
    size_t next = 1;
    if (kGroupsAhead == 2) {
        State second = ToHsv(source + groupBytes);
        for (next = 2; next < groups; ++next) {
            State third = ToHsv(source + groupBytes * next);
            ToBlue(first, destination + groupBytes * (next - 2));
            first = second;
            second = third;
        }
        ToBlue(first, destination + groupBytes * (groups - 2));
        first = second;
    } else {
        for (; next < groups; ++next) {
            State second = ToHsv(source + groupBytes * next);
            ToBlue(first, destination + groupBytes * (next - 1));
            first = second;
        }
    }
    ToBlue(first, destination + groupBytes * (groups - 1));
    return groups * kGroupPixels;
}

} // namespace
} // namespace tarnvik

#endif
