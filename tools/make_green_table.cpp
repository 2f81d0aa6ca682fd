// Writes green_table.cpp: for every (largest, smallest) pair, the green byte that the module's own
// scalar pixel path gives one pixel of the pair under the same rounding regime. Built and run on
// the build machine, with the module's floating-point flags. Fails if the arithmetic ever gives
// a blue or red byte other than the largest and smallest, which the table paths assume.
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
    static uint8_t green[tarnvik::kGreenPairs];
    {
        tarnvik::RoundTowardZeroScope towardZero;
        for (unsigned largest = 0; largest < 256; ++largest) {
            for (unsigned smallest = 0; smallest <= largest; ++smallest) {
                // Blue largest, red smallest, green anywhere between: the result is the same.
                const uint8_t pixel[3] = {uint8_t(largest), uint8_t(smallest), uint8_t(smallest)};
                uint8_t out[3];
                tarnvik::RecolourRunScalar(pixel, out, 1);
                if (out[0] != largest || out[2] != smallest) {
                    fprintf(stderr, "make_green_table: (%u, %u) gives (%u, %u, %u), not blue largest and red smallest\n",
                            largest, smallest, out[0], out[1], out[2]);
                    return 1;
                }
                green[tarnvik::GreenIndex(largest, smallest)] = out[1];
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
                  "const uint8_t kGreen[kGreenPairs] = {");
    for (size_t i = 0; i < sizeof green; ++i)
        fprintf(file, "%s%u,", i % 24 == 0 ? "\n" : "", green[i]);
    fprintf(file, "\n};\n\n} // namespace tarnvik\n");
    return fclose(file) == 0 ? 0 : 1;
}
