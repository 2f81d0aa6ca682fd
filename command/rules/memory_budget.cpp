// Sizes as users write them, and the refusal of images whose decoder would go past the budget.
#include "rules/memory_budget.h"

#include <stdlib.h>

namespace tarnvik::rules {
namespace {

// Rounds up, so that a size just past the budget never prints as equal to it: one byte over 1024
// MB reads as 1025 MB.
std::string Megabytes(uint64_t bytes) { return std::to_string((bytes + (1 << 20) - 1) >> 20) + " MB"; }

} // namespace

bool ParseSize(const std::string& text, uint64_t& bytes)
{
    // strtoull would skip leading spaces and take a sign, turning "-1" into a huge number, so the
    // first character must be a digit.
    if (text.empty() || text[0] < '0' || text[0] > '9')
        return false;
    char* end = nullptr;
    const unsigned long long number = strtoull(text.c_str(), &end, 10);
    int shift = 0;
    // Everything after the digits has to be the unit, which refuses "2GB" as well as "2 G".
    const std::string unit = end;
    if (unit == "K" || unit == "k")
        shift = 10;
    else if (unit == "M" || unit == "m")
        shift = 20;
    else if (unit == "G" || unit == "g")
        shift = 30;
    else if (!unit.empty())
        return false;
    // The bound is the same for every unit and leaves room for the largest shift, 30 bits, so no
    // high bits are lost below. A number too long for strtoull comes back as its maximum and is
    // refused here too.
    if (number == 0 || number > (UINT64_MAX >> 30))
        return false;
    // `bytes` is written even when the result is false: "512K" stores 524288, then fails the
    // one-megabyte minimum.
    bytes = uint64_t(number) << shift;
    return bytes >= (uint64_t(1) << 20);
}

bool WithinBudget(uint64_t width, uint64_t height, uint64_t heldBytes, uint64_t budgetBytes, std::string& error)
{
    if (heldBytes <= budgetBytes)
        return true;
    error = "image of " + std::to_string(width) + " x " + std::to_string(height) +
            " pixels is too large: its codecs would hold about " + Megabytes(heldBytes) + " at once" +
            ", past the memory budget of " + Megabytes(budgetBytes) + " (--max-memory sets it)";
    return false;
}

bool PieceWithinBudget(const std::string& piece, uint64_t bytes, uint64_t budgetBytes, std::string& error)
{
    if (bytes <= budgetBytes)
        return true;
    error = "its " + piece + " of " + Megabytes(bytes) + " would be held at once, past the memory budget of " +
            Megabytes(budgetBytes) + " (--max-memory sets it)";
    return false;
}

std::string InflatesPastBudgetText(const std::string& piece, uint64_t budgetBytes)
{
    // No inflated size is named, since counting stops as soon as the budget is passed.
    return "its " + piece + " inflates to more than the memory budget of " + Megabytes(budgetBytes) +
           ", and decoders hold it whole (--max-memory sets it)";
}

} // namespace tarnvik::rules
