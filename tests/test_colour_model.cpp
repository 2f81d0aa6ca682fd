// The colour model on its own: constants, and the conversions' edge values under rounding
// toward zero.
#include <string.h>

#include <gtest/gtest.h>

#include "colour_model.h"
#include "green_table.h"
#include "test_images.h"
#include "rounding_mode.h"

namespace {

uint32_t Bits(float f)
{
    uint32_t bits;
    memcpy(&bits, &f, 4);
    return bits;
}

TEST(Constants, HaveTheirExactBitPatterns)
{
    EXPECT_EQ(Bits(tarnvik::kByteToChannel), 0x3B808081u);
    EXPECT_EQ(Bits(tarnvik::kDegreesToSector), 0x3C888889u);
    EXPECT_EQ(Bits(tarnvik::kBlueHue), 0x43520000u);
    EXPECT_EQ(Bits(tarnvik::kChannelToByte), 0x437F0000u);
}

struct HsvCase {
    float r, g, b, s, v;
};

TEST(RgbToHsv, EdgeValues)
{
    const HsvCase cases[] = {
        {0, 0, 0, 0, 0},        // black: s = 0 without a division by zero
        {1, 0.5f, 0, 1, 1},
        {0.25f, 0.25f, 0.25f, 0, 0.25f},  // equal channels: s = 0, v = the channel
        {1, 1, 1, 0, 1},
        {0.5f, 0.25f, 0.5f, 0.5f, 0.5f},
    };
    tarnvik::RoundTowardZeroScope towardZero;
    for (const HsvCase& c : cases) {
        float h = -1, s = -1, v = -1;
        tarnvik::RgbToHsv(c.r, c.g, c.b, h, s, v);
        EXPECT_EQ(h, 0.0f);
        EXPECT_EQ(s, c.s) << c.r << " " << c.g << " " << c.b;
        EXPECT_EQ(v, c.v) << c.r << " " << c.g << " " << c.b;
    }
}

TEST(HsvToRgb, GreyKeepsTheValueAndFullSaturationHalvesGreen)
{
    tarnvik::RoundTowardZeroScope towardZero;
    for (float v : {0.0f, 0.0039215688593685627f, 0.5f, 0.75f, 1.0f}) {
        float r, g, b;
        tarnvik::HsvToRgb(210.0f, 0.0f, v, r, g, b);
        EXPECT_EQ(r, v);
        EXPECT_EQ(g, v);
        EXPECT_EQ(b, v);
    }
    float r, g, b;
    tarnvik::HsvToRgb(210.0f, 1.0f, 1.0f, r, g, b);
    EXPECT_EQ(r, 0.0f);
    EXPECT_EQ(g, 0.5f);
    EXPECT_EQ(b, 1.0f);
}

// The reason for the whole rounding regime: 210 / 60 lands on 3.5 only toward zero.
TEST(HsvToRgb, SectorPositionDependsOnTheRoundingMode)
{
    volatile float hue = 210.0f;
    float towardZero;
    {
        tarnvik::RoundTowardZeroScope scope;
        towardZero = hue * tarnvik::kDegreesToSector;
    }
    float nearest = hue * tarnvik::kDegreesToSector;
    EXPECT_EQ(towardZero, 3.5f);
    EXPECT_GT(nearest, 3.5f);
}

} // namespace

// The table the fast paths look green up in was made from the colour model at build time; it
// must agree with the independent model on every (largest, smallest) pair.
TEST(GreenTable, EveryPairMatchesTheExactModel)
{
    int wrong = 0;
    for (uint32_t largest = 0; largest < 256; ++largest) {
        for (uint32_t smallest = 0; smallest <= largest; ++smallest) {
            const uint8_t bgr[3] = {uint8_t(smallest), uint8_t(largest), uint8_t(smallest)};
            uint8_t expected[3];
            ModelRecolour(bgr, expected);
            if (tarnvik::GreenOf(largest, smallest) != expected[1] && ++wrong <= 5)
                ADD_FAILURE() << "largest " << largest << ", smallest " << smallest;
        }
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(tarnvik::GreenIndex(255, 255) + 1, tarnvik::kGreenPairs);
}
