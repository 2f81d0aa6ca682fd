// Writes green_table.cpp: for every (largest, smallest) pair, whether green is one below half
// their sum, found by running the module's own scalar pixel path on one pixel of the pair under
// the same rounding regime. Built and run on the build machine, with the module's floating-point
// flags. Fails if the arithmetic ever gives anything the table cannot hold.
#include <stdio.h>

#include "green_table.h"
#include "pixel_paths.h"
#include "rounding_mode.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: make_green_table OUTPUT.cpp\n");
        return 2;
    }
    static uint8_t lower[tarnvik::kGreenPairs / 8];
    {
        tarnvik::RoundTowardZeroScope towardZero;
        for (unsigned largest = 0; largest < 256; ++largest) {
            for (unsigned smallest = 0; smallest <= largest; ++smallest) {
                // Blue largest, red smallest, green anywhere between: the result is the same.
                const uint8_t pixel[3] = {uint8_t(largest), uint8_t(smallest), uint8_t(smallest)};
                uint8_t out[3];
                tarnvik::RecolourRunScalar(pixel, out, 1);
                const unsigned half = (largest + smallest) / 2;
                if (out[0] != largest || out[2] != smallest || (out[1] != half && out[1] + 1 != half)) {
                    fprintf(stderr, "make_green_table: (%u, %u) gives (%u, %u, %u), which the table cannot hold\n",
                            largest, smallest, out[0], out[1], out[2]);
                    return 1;
                }
                const uint32_t index = tarnvik::GreenIndex(largest, smallest);
                if (out[1] != half)
                    lower[index / 8] |= uint8_t(1u << (index % 8));
            }
        }
    }
    FILE* file = fopen(argv[1], "w");
    if (file == nullptr) {
        perror(argv[1]);
        return 1;
    }
    fprintf(file, "// Made by tools/make_green_table.cpp from the colour model; not to be edited.\n"
                  "#include \"green_table.h\"\n\nnamespace tarnvik {\n\n"
                  "const uint8_t kGreenLowerBits[kGreenPairs / 8 + 3] = {");
    for (size_t i = 0; i < sizeof lower; ++i)
        fprintf(file, "%s0x%02x,", i % 16 == 0 ? "\n" : "", lower[i]);
    fprintf(file, "\n0, 0, 0};\n\n} // namespace tarnvik\n");
    return fclose(file) == 0 ? 0 : 1;
}
