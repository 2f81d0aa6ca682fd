// A count with its noun in agreement ("1 file", "3 files"), for every counted message.
#ifndef TARNVIK_COMMAND_RULES_COUNTED_H
#define TARNVIK_COMMAND_RULES_COUNTED_H

#include <stdint.h>

#include <string>

namespace tarnvik::rules {

inline std::string Counted(uint64_t count, const char* one, const char* many)
{
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

} // namespace tarnvik::rules

#endif
