// The command's memory budget: what the codecs may hold at once, set with --max-memory, and the
// line an image that needs more is refused with.
#ifndef TARNVIK_COMMAND_MEMORY_BUDGET_H
#define TARNVIK_COMMAND_MEMORY_BUDGET_H

#include <stdint.h>

#include <string>

namespace tarnvik::rules {

const uint64_t kDefaultBudget = uint64_t(1) << 30;

// "512M", "2G", "65536K" or a number of bytes; false when `text` is none of these or names
// less than a megabyte.
bool ParseSize(const std::string& text, uint64_t& bytes);

// True when codecs that hold `heldBytes` at once for a `width` x `height` image stay within
// `budgetBytes`; else false with the size-limit line for it in `error`.
bool WithinBudget(uint64_t width, uint64_t height, uint64_t heldBytes, uint64_t budgetBytes, std::string& error);

// True when a decoder that holds one piece of a file (`piece`, "iCCP chunk") of `bytes` whole
// stays within `budgetBytes`; else false with the line for it in `error`.
bool PieceWithinBudget(const std::string& piece, uint64_t bytes, uint64_t budgetBytes, std::string& error);

// The line for a piece of a file (`piece`, "zTXt chunk's text") that a decoder inflates whole
// and that inflates past `budgetBytes`.
std::string InflatesPastBudgetText(const std::string& piece, uint64_t budgetBytes);

} // namespace tarnvik::rules

#endif
