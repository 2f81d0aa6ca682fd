// An image of more than 4 GiB on the 64-bit build: row offsets past 2^32 land where they should.
#include <sys/mman.h>

#include <gtest/gtest.h>

#include "recolour_image.h"

extern "C" {
#include "exact_model.h"
}

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
const bool kSanitized = true;
#else
const bool kSanitized = false;
#endif

TEST(LargeImage, RowsPastFourGibibytesAreProcessedInPlace)
{
    if (sizeof(void*) < 8 || kSanitized)
        GTEST_SKIP() << "needs a plain 64-bit build (4.6 GB of memory touched)";
    // An odd width, so that rows are padded and walked one by one at r * stride.
    const int32_t width = 458753, height = 3357;
    const uint64_t stride = FilterRowStride(width);
    const uint64_t size = stride * uint64_t(height);
    ASSERT_GT(size, uint64_t(1) << 32);
    void* mapping = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (mapping == MAP_FAILED)
        GTEST_SKIP() << "cannot map " << size << " bytes";
    madvise(mapping, size, MADV_HUGEPAGE);
    uint8_t* image = static_cast<uint8_t*>(mapping);

    // Marked pixels in the first row, the rows around the 4 GiB mark and the last row; the
    // rest stays black. Each marked row's padding holds a sentinel.
    const int32_t rowAt4G = int32_t((uint64_t(1) << 32) / stride);
    const int32_t rows[] = {0, rowAt4G - 1, rowAt4G, rowAt4G + 1, height - 1};
    const uint8_t colour[3] = {10, 20, 30};
    for (int32_t row : rows) {
        uint8_t* start = image + uint64_t(row) * stride;
        for (int32_t x : {0, 1, width / 2, width - 1})
            for (int c = 0; c < 3; ++c)
                start[3 * uint64_t(x) + c] = uint8_t(colour[c] + row % 7);
        start[stride - 1] = 0xA5;
    }
    tarnvik::RecolourImage(width, height, image, image, tarnvik::BestPixelPath());
    for (int32_t row : rows) {
        const uint8_t* start = image + uint64_t(row) * stride;
        const uint8_t in[3] = {uint8_t(10 + row % 7), uint8_t(20 + row % 7), uint8_t(30 + row % 7)};
        uint8_t expected[3];
        ModelRecolour(in, expected);
        for (int32_t x : {0, 1, width / 2, width - 1})
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(start[3 * uint64_t(x) + c], expected[c]) << "row " << row << " pixel " << x;
        EXPECT_EQ(start[stride - 1], 0xA5) << "padding of row " << row;
        EXPECT_EQ(start[3 * uint64_t(width / 2 + 1)], 0) << "black stays black in row " << row;
    }
    munmap(mapping, size);
}

} // namespace
