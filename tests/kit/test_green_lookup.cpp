// The kit's green lookup: every (largest, smallest) pair's green byte as the exact model gives
// it, from the module linked in; and a module whose blue or red is not the pair's refused.
#include <string.h>

#include <algorithm>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "green_lookup.h"
#include "native_filter_object.h"

extern "C" {
#include "exact_model.h"
}

namespace {

using tarnvik::kit::kGreenLookupSide;

TEST(GreenLookup, EveryPairHasTheModelsGreenByte)
{
    std::unique_ptr<tarnvik::kit::FilterObject> filter = tarnvik::kit::MakeNativeFilterObject(CreateInstance());
    ASSERT_TRUE(filter);
    std::vector<uint8_t> table;
    std::string error;
    ASSERT_TRUE(tarnvik::kit::MakeGreenLookup(*filter, table, error)) << error;
    ASSERT_EQ(table.size(), size_t(kGreenLookupSide) * kGreenLookupSide);
    for (int row = 0; row < kGreenLookupSide; ++row) {
        for (int column = 0; column < kGreenLookupSide; ++column) {
            // A pixel whose largest and smallest are the pair, with another channel between.
            const int largest = std::max(row, column), smallest = std::min(row, column);
            const uint8_t bgr[3] = {uint8_t(smallest), uint8_t(largest), uint8_t((largest + smallest) / 2)};
            uint8_t expected[3];
            ModelRecolour(bgr, expected);
            ASSERT_EQ(table[size_t(row) * kGreenLookupSide + column], expected[1]) << "row " << row << ", column " << column;
        }
    }
}

// Gives one pixel a blue or red byte other than the input's largest or smallest.
class WrongChannel : public tarnvik::kit::FilterObject {
public:
    explicit WrongChannel(int offset) : offset_(offset) {}
    uint32_t Id() override { return 0; }
    void Process(int32_t width, int32_t height, const uint8_t* source, uint8_t* destination) override
    {
        memcpy(destination, source, size_t(width) * 3 * size_t(height));
        destination[3 * 1000 + offset_] ^= 1;
    }
    const char* IdList() override { return nullptr; }
    const char* NextIdInList(const char*) override { return nullptr; }

private:
    int offset_;
};

TEST(GreenLookup, RefusesAModuleWhoseBlueOrRedIsNotThePairs)
{
    for (int offset : {0, 2}) {
        SCOPED_TRACE(offset == 0 ? "blue" : "red");
        WrongChannel filter(offset);
        std::vector<uint8_t> table;
        std::string error;
        EXPECT_FALSE(tarnvik::kit::MakeGreenLookup(filter, table, error));
        EXPECT_NE(error.find("not its largest and smallest byte"), std::string::npos) << error;
    }
}

} // namespace
