// The host kit's row packing and strip recolourer: every channel order recoloured as the exact model
// says, alpha and padding kept, bands on threads; and short memory failing the strip, not the
// process.
#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "strip_recolourer.h"
#include "large_allocation_failure.h"
#include "native_filter_object.h"
#include "row_packing.h"

extern "C" {
#include "exact_model.h"
}

namespace {

using tarnvik::kit::PixelLayout;

// Where each layout keeps its channels: bytes per pixel, then the blue, green, red and alpha
// offsets (-1: none). Grey has one value for all three.
struct LayoutCase {
    PixelLayout layout;
    const char* name;
    int bytes, blue, green, red, alpha;
};
const LayoutCase kLayouts[] = {
    {PixelLayout::kGrey, "grey", 1, 0, 0, 0, -1},      {PixelLayout::kGreyAlpha, "grey+alpha", 2, 0, 0, 0, 1},
    {PixelLayout::kRgb, "RGB", 3, 2, 1, 0, -1},        {PixelLayout::kRgba, "RGBA", 4, 2, 1, 0, 3},
    {PixelLayout::kBgr, "BGR", 3, 0, 1, 2, -1},        {PixelLayout::kBgra, "BGRA", 4, 0, 1, 2, 3},
};

std::vector<uint8_t> Noise(size_t size, uint32_t seed)
{
    std::vector<uint8_t> bytes(size);
    for (uint8_t& byte : bytes) {
        seed = seed * 1664525u + 1013904223u;
        byte = uint8_t(seed >> 24);
    }
    return bytes;
}

// Checks `after` against `before` recoloured by the exact model, pixel by pixel; bytes after
// each row's pixels (the padding) must be unchanged.
void ExpectRecoloured(const LayoutCase& c, const std::vector<uint8_t>& before, const std::vector<uint8_t>& after,
                      size_t stride, int width, int rows)
{
    for (int y = 0; y < rows; ++y) {
        for (size_t i = size_t(width) * c.bytes; i < stride; ++i)
            ASSERT_EQ(after[y * stride + i], before[y * stride + i]) << c.name << ": padding changed";
        for (int x = 0; x < width; ++x) {
            const uint8_t* in = &before[y * stride + size_t(x) * c.bytes];
            const uint8_t* out = &after[y * stride + size_t(x) * c.bytes];
            const uint8_t bgr[3] = {in[c.blue], in[c.green], in[c.red]};
            uint8_t expected[3];
            ModelRecolour(bgr, expected);
            if (c.bytes <= 2) {
                ASSERT_EQ(out[0], in[0]) << c.name << ": grey changed at " << x << "," << y;
            } else {
                ASSERT_EQ(out[c.blue], expected[0]) << c.name << " at " << x << "," << y;
                ASSERT_EQ(out[c.green], expected[1]) << c.name << " at " << x << "," << y;
                ASSERT_EQ(out[c.red], expected[2]) << c.name << " at " << x << "," << y;
            }
            if (c.alpha >= 0)
                ASSERT_EQ(out[c.alpha], in[c.alpha]) << c.name << ": alpha changed";
        }
    }
}

TEST(StripRecolourer, RecoloursEveryLayoutInPlaceKeepingAlphaAndPadding)
{
    tarnvik::kit::LinkedFilterModule module;
    // Odd sizes: widths around the packing's shuffle steps of four and five pixels, rows that do
    // not fill their stride, bands of unequal height, more bands than some images have rows, and
    // rows enough for many passes on every thread.
    const int sizes[][2] = {{1, 1}, {6, 4}, {7, 5}, {8, 3}, {12, 2}, {33, 17}, {640, 3}, {1501, 203}};
    for (const LayoutCase& c : kLayouts) {
        for (const auto& size : sizes) {
            const int width = size[0], rows = size[1];
            const size_t stride = size_t(width) * c.bytes + 5;
            std::vector<uint8_t> before = Noise(stride * rows, uint32_t(width * 31 + rows));
            if (c.bytes <= 2)  // grey pixels: the packer makes three equal channels of them
                for (size_t i = 0; i < before.size(); ++i)
                    before[i] = uint8_t(i * 7);
            std::vector<uint8_t> after = before;
            tarnvik::kit::StripRecolourer filter;
            std::string error;
            ASSERT_TRUE(filter.Start(module, 4, error)) << error;
            ASSERT_TRUE(filter.Recolour(after.data(), stride, c.layout, width, rows, error)) << error;
            ExpectRecoloured(c, before, after, stride, width, rows);
        }
    }
}

TEST(StripRecolourer, FilterRowsGoToTheFilterAsTheyAre)
{
    // BGR rows at the filter's own stride need no copy: the result is the same either way.
    tarnvik::kit::LinkedFilterModule module;
    const int width = 5, rows = 9;
    const size_t stride = tarnvik::kit::FilterStride(width);
    ASSERT_TRUE(tarnvik::kit::IsFilterRows(PixelLayout::kBgr, width, stride));
    ASSERT_FALSE(tarnvik::kit::IsFilterRows(PixelLayout::kBgr, width, stride + 4));
    std::vector<uint8_t> before = Noise(stride * rows, 7), after = before;
    tarnvik::kit::StripRecolourer filter;
    std::string error;
    ASSERT_TRUE(filter.Start(module, 3, error));
    ASSERT_TRUE(filter.Recolour(after.data(), stride, PixelLayout::kBgr, width, rows, error));
    ExpectRecoloured(kLayouts[4], before, after, stride, width, rows);
}

TEST(RowPacking, UnpackTakesAlphaFromTheSourceIntoAnotherBuffer)
{
    const int width = 3, rows = 2;
    const size_t stride = size_t(width) * 4;
    const std::vector<uint8_t> source = Noise(stride * rows, 11);
    std::vector<uint8_t> packed(tarnvik::kit::FilterStride(width) * rows), destination(source.size(), 0);
    tarnvik::kit::PackRows(source.data(), stride, PixelLayout::kRgba, width, rows, packed.data());
    tarnvik::kit::UnpackRows(packed.data(), PixelLayout::kRgba, width, rows, source.data(), stride, destination.data(), stride);
    EXPECT_TRUE(destination == source) << "packing and unpacking without the filter is not the identity";
}

TEST(StripRecolourer, ShortMemoryFailsTheStripAndLeavesItAlone)
{
    tarnvik::kit::LinkedFilterModule module;
    const int width = 512, rows = 512;
    const size_t stride = size_t(width) * 4;
    std::vector<uint8_t> before = Noise(stride * rows, 3), after = before;
    tarnvik::kit::StripRecolourer filter;
    std::string error;
    ASSERT_TRUE(filter.Start(module, 2, error));
    {
        allocation::LargeAllocationsFail fail(50000);  // a pass of 64 packed rows needs 98,304 bytes
        EXPECT_FALSE(filter.Recolour(after.data(), stride, PixelLayout::kRgba, width, rows, error));
        EXPECT_GT(allocation::LargeAllocationsFail::refused(), 0u);
    }
    EXPECT_NE(error.find("not enough memory"), std::string::npos) << error;
    EXPECT_TRUE(after == before) << "a strip that failed was changed";
    // With memory back, the same filter works.
    error.clear();
    EXPECT_TRUE(filter.Recolour(after.data(), stride, PixelLayout::kRgba, width, rows, error)) << error;
    ExpectRecoloured(kLayouts[3], before, after, stride, width, rows);
}

TEST(FilterRowsBuffer, SaysWhenMemoryIsShortInsteadOfThrowing)
{
    tarnvik::kit::FilterRowsBuffer buffer;
    {
        allocation::LargeAllocationsFail fail(1 << 20);
        EXPECT_FALSE(buffer.Reserve(100000, 100));
        EXPECT_TRUE(buffer.Reserve(100, 100));
    }
    EXPECT_TRUE(buffer.Reserve(1000, 1000));
}

} // namespace
