// The BMP walk that both commands run on every BMP before a decoder sees it, on any bytes: it
// reads only what the file holds, never runs away, and gives a reason with every damaged verdict.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include <string>

#include "rules/bmp_structure.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    FILE* file = fmemopen(const_cast<uint8_t*>(data), size, "rb");
    if (file == nullptr)
        return 0;
    std::string reason;
    const tarnvik::bmp::Verdict verdict = tarnvik::bmp::Walk(file, reason);
    fclose(file);
    if ((verdict == tarnvik::bmp::Verdict::kDamaged) == reason.empty())
        __builtin_trap();
    return 0;
}
