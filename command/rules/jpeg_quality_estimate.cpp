// Two figures of the file's tables, a sample of four entries and the sum of all, are compared
// with the same figures of libjpeg's tables at each quality from 1 up, as jpeg_set_quality
// makes them (entries kept within 1 to 255, as for baseline files); the first quality the
// file's tables reach gives the estimate. The figures for one table (grey) and for two differ.
#include "rules/jpeg_quality_estimate.h"

namespace tarnvik::rules {
namespace {

// The example tables libjpeg scales (ITU T.81 Annex K), row by row.
const int kLuma[64] = {16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
                       14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
                       18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
                       49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
const int kChroma[64] = {17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99, 24, 26, 56, 99, 99, 99,
                         99, 99, 47, 66, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
                         99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};

// Where each entry of a DQT segment (zigzag order) sits in the 8 x 8 block, row by row.
const int kRowIndex[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                           12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                           35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                           58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// Entry `at` (row by row) of `table` scaled for `quality`, as jpeg_quality_scaling and
// jpeg_add_quant_table make it.
long Scaled(const int* table, int at, int quality)
{
    const long scale = quality < 50 ? 5000 / quality : 200 - 2 * quality;
    const long value = (table[at] * scale + 50) / 100;
    return value < 1 ? 1 : value > 255 ? 255 : value;
}

} // namespace

int EstimateJpegQuality(const uint16_t (&tables)[4][64], unsigned found)
{
    if ((found & 1) == 0)
        return 0;
    const bool two = (found & 2) != 0;
    long natural[2][64] = {};
    for (int t = 0; t < (two ? 2 : 1); ++t)
        for (int i = 0; i < 64; ++i)
            natural[t][kRowIndex[i]] = tables[t][i];
    long sample = natural[0][2] + natural[0][53], sum = 0;
    if (two)
        sample += natural[1][0] + natural[1][63];
    for (int t = 0; t < 4; ++t)
        if ((found & (1u << t)) != 0)
            for (int i = 0; i < 64; ++i)
                sum += tables[t][i];
    for (int quality = 1; quality <= 100; ++quality) {
        long madeSample = Scaled(kLuma, 2, quality) + Scaled(kLuma, 53, quality), madeSum = 0;
        if (two)
            madeSample += Scaled(kChroma, 0, quality) + Scaled(kChroma, 63, quality);
        for (int i = 0; i < 64; ++i)
            madeSum += Scaled(kLuma, i, quality) + (two ? Scaled(kChroma, i, quality) : 0);
        if (sample < madeSample && sum < madeSum)
            continue;  // finer than this quality's tables
        // Reached at once by both figures, or past the middle of the scale by either.
        return (sample <= madeSample && sum <= madeSum) || quality > 50 ? quality : 0;
    }
    return 0;
}

int KeptJpegQuality(int estimated) { return estimated != 0 ? estimated : 92; }

std::string KeptJpegQualityText(int estimated)
{
    return "JPEG quality " + std::to_string(KeptJpegQuality(estimated)) +
           (estimated != 0 ? ", the input's" : ": the input's cannot be estimated");
}

} // namespace tarnvik::rules
