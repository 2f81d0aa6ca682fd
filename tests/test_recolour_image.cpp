// The image walk on every pixel path: every colour against the exact model and the layout rules
// (stride, padding, in place, sizes, reads and writes fenced to the image).
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pixel_paths.h"
#include "recolour_image.h"
#include "test_images.h"

namespace {

using testimages::PaddedImage;
using tarnvik::PixelPath;

// Each TEST_P below runs once for each path in the INSTANTIATE_TEST_SUITE_P list, with GetParam()
// naming the path. The bodies hand that path to RecolourImage explicitly, so the choice made by
// BestPixelPath plays no part here.
class EveryPath : public ::testing::TestWithParam<PixelPath> {
protected:
    void SetUp() override
    {
        // A skip in SetUp also keeps the test body from running, so instructions this CPU lacks
        // are never executed.
        if (!tarnvik::CpuRunsPath(GetParam()))
            GTEST_SKIP() << "this CPU cannot run the path";
    }
    void Recolour(int width, int height, const uint8_t* source, uint8_t* destination)
    {
        tarnvik::RecolourImage(width, height, source, destination, GetParam());
    }
};

TEST_P(EveryPath, EveryColourMatchesTheExactModel)
{
    const std::vector<uint8_t> colours = testimages::AllColours();
    const int side = testimages::kAllColoursSide;
    std::vector<uint8_t> out(colours.size());
    Recolour(side, side, colours.data(), out.data());
    // The buffer is checked as one unbroken run of side * side pixels. That works only while a row
    // has no padding, so 3 * side must stay a multiple of 4.
    EXPECT_EQ(FirstWrongPixel(colours.data(), out.data(), size_t(side) * side), -1);

    // The separate destination has just been checked against the model, so equality with it proves
    // the in-place result exact too.
    std::vector<uint8_t> inPlace = colours;
    Recolour(side, side, inPlace.data(), inPlace.data());
    EXPECT_TRUE(inPlace == out) << "in place differs from a separate destination";
}

// The width sweep of test_cases.h, on every path.
TEST_P(EveryPath, EveryWidthAndTailKeepsPaddingSourceAndGuards)
{
    for (int width = kFirstSweepWidth; width <= kLastSweepWidth; width = NextSweepWidth(width)) {
        const std::vector<int> heights = SweepHasTallImage(width) ? std::vector<int>{1, 3, kTallSweepHeight}
                                                                  : std::vector<int>{1, 3};
        for (int height : heights) {
            PaddedImage source(width, height, uint32_t(width * 31 + height));
            PaddedImage destination(width, height, uint32_t(width * 7 + height + 1));
            // Both buffers are copied whole before the call, since padding and guard bytes have no
            // fixed value to compare with afterwards.
            const std::vector<uint8_t> sourceBefore = source.bytes;
            const std::vector<uint8_t> destinationBefore = destination.bytes;
            Recolour(width, height, source.data(), destination.data());
            ASSERT_TRUE(source.bytes == sourceBefore) << "source written, width " << width;
            for (size_t i = 0; i < destination.bytes.size(); ++i) {
                if (!destination.IsPixelByte(i)) {
                    ASSERT_EQ(destination.bytes[i], destinationBefore[i])
                        << "padding or guard byte " << i << " changed, width " << width;
                }
            }
            for (int row = 0; row < height; ++row) {
                // Both images have the same width, so one offset serves both. Rows are checked one
                // at a time because padding may lie between them.
                const size_t offset = source.stride * size_t(row);
                ASSERT_EQ(FirstWrongPixel(source.data() + offset, destination.data() + offset,
                                          size_t(width)), -1)
                    << "width " << width << " row " << row;
            }
            PaddedImage inPlace = source;
            Recolour(width, height, inPlace.data(), inPlace.data());
            for (size_t i = 0; i < inPlace.bytes.size(); ++i) {
                // In place, a pixel byte must equal the result already checked above, and every
                // other byte must still be the source's own.
                const uint8_t expected = inPlace.IsPixelByte(i) ? destination.bytes[i] : source.bytes[i];
                ASSERT_EQ(inPlace.bytes[i], expected) << "in place, width " << width << " byte " << i;
            }
        }
    }
}

// An image's bytes against an inaccessible page, after its last byte or before its first, so
// that any read or write outside the image faults, in every build.
class FencedImage {
public:
    // The mapping is one inaccessible page, the span, then another inaccessible page. Only one end
    // of the image touches a fence; slack at the other end stays accessible, so a caller needs
    // both values of fenceAfter to cover both ends.
    FencedImage(size_t size, bool fenceAfter) : page_(size_t(sysconf(_SC_PAGESIZE)))
    {
        // Protection works on whole pages, so the size is rounded up: with 4096-byte pages, 12
        // bytes give a span of 4096 and 4097 give 8192.
        span_ = (size + page_ - 1) / page_ * page_;
        void* mapping = mmap(nullptr, span_ + 2 * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        EXPECT_NE(mapping, MAP_FAILED);
        mapping_ = static_cast<uint8_t*>(mapping);
        EXPECT_EQ(mprotect(mapping_, page_, PROT_NONE), 0);
        EXPECT_EQ(mprotect(mapping_ + page_ + span_, page_, PROT_NONE), 0);
        // For 12 bytes and 4096-byte pages, fenceAfter puts the image at offset 8180, its last
        // byte at 8191 and the fence at 8192. Otherwise it starts at 4096, right after the first
        // fence.
        data_ = fenceAfter ? mapping_ + page_ + span_ - size : mapping_ + page_;
    }
    ~FencedImage() { munmap(mapping_, span_ + 2 * page_); }
    // A copy would unmap the same pages a second time when destroyed.
    FencedImage(const FencedImage&) = delete;
    FencedImage& operator=(const FencedImage&) = delete;
    uint8_t* data() { return data_; }

private:
    size_t page_, span_ = 0;
    uint8_t* mapping_ = nullptr;
    uint8_t* data_ = nullptr;
};

TEST_P(EveryPath, ReadsAndWritesNothingOutsideTheImage)
{
    for (int width = 1; width <= 80; ++width) {
        for (int height : {1, 2, 5}) {
            const uint64_t stride = FilterRowStride(width);
            // The last row's padding counts as part of the image: width 5 and height 2 give 2 * 16
            // = 32 bytes, so touching that final padding byte does not fault.
            const size_t size = size_t(stride) * size_t(height);
            for (bool fenceAfter : {true, false}) {
                FencedImage source(size, fenceAfter), destination(size, fenceAfter);
                uint32_t seed = uint32_t(width * 131 + height);
                for (size_t i = 0; i < size; ++i) {
                    seed = seed * 1664525u + 1013904223u;
                    // The top byte is taken because the low bits of such a generator repeat
                    // quickly, the lowest byte after at most 256 steps.
                    source.data()[i] = uint8_t(seed >> 24);
                }
                Recolour(width, height, source.data(), destination.data());
                for (int row = 0; row < height; ++row) {
                    const size_t offset = size_t(stride) * size_t(row);
                    ASSERT_EQ(FirstWrongPixel(source.data() + offset, destination.data() + offset, size_t(width)), -1)
                        << "width " << width << " row " << row;
                }
                // This overwrites the source, so it must follow the check above, which still needs
                // the original pixels.
                Recolour(width, height, source.data(), source.data());
                for (int row = 0; row < height; ++row) {
                    const size_t offset = size_t(stride) * size_t(row);
                    // Only the 3 * width pixel bytes are compared: the source's padding was filled
                    // with random bytes, while the destination's began as zeros.
                    ASSERT_EQ(memcmp(source.data() + offset, destination.data() + offset, 3 * size_t(width)), 0)
                        << "in place, width " << width << " row " << row;
                }
            }
        }
    }
}

TEST_P(EveryPath, ZeroOrNegativeSizesTouchNothing)
{
    // The pair -7, -7 has the positive product 49, so testing only the product would let it
    // through. INT32_MIN has no positive counterpart in 32 bits, so negating it would overflow.
    const int sizes[][2] = {{0, 0}, {0, 5}, {5, 0}, {-1, 5}, {5, -1}, {-7, -7}, {INT32_MIN, 3}, {3, INT32_MIN}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(std::to_string(size[0]) + " x " + std::to_string(size[1]));
        // Null buffers: any read or write would crash.
        tarnvik::RecolourImage(size[0], size[1], nullptr, nullptr, GetParam());
        // Real ones, of colours the filter would change: every byte stays as it was.
        std::vector<uint8_t> source(4096), destination(4096, 0x5A);
        for (size_t i = 0; i < source.size(); ++i)
            source[i] = uint8_t(i * 37 + 11);
        const std::vector<uint8_t> sourceBefore = source, destinationBefore = destination;
        tarnvik::RecolourImage(size[0], size[1], source.data(), destination.data(), GetParam());
        EXPECT_EQ(destination, destinationBefore);
        EXPECT_EQ(source, sourceBefore);
        tarnvik::RecolourImage(size[0], size[1], source.data(), source.data(), GetParam());
        EXPECT_EQ(source, sourceBefore) << "in place";
    }
}

// GoogleTest appends this to each test's name, so the names must be unique and hold only letters,
// digits and underscores.
std::string PathName(const ::testing::TestParamInfo<PixelPath>& info) { return tarnvik::PixelPathName(info.param); }

// The list is the same on every architecture; paths the CPU cannot run show up as skipped. A new
// path is tested only once it is added here.
INSTANTIATE_TEST_SUITE_P(Paths, EveryPath,
                         ::testing::Values(tarnvik::kScalarPath, tarnvik::kTablePath, tarnvik::kAvx2Path,
                                           tarnvik::kSimd128Path, tarnvik::kNeonPath),
                         PathName);

TEST(RowStride, IsThreeBytesAPixelRoundedUpToFour)
{
    // Width 5 needs 15 bytes and rounds up to 16, while width 4 needs exactly 12. Counted in bits,
    // 178956969 * 24 + 31 is 4294967287 and fits in 32 bits, but one pixel more gives 4294967311
    // and does not. The widest row exceeds 32 bits even in bytes, hence the 64-bit stride.
    const struct {
        int32_t width;
        uint64_t stride;
    } cases[] = {
        {1, 4}, {2, 8}, {3, 12}, {4, 12}, {5, 16}, {1001, 3004},
        // The last width where 32-bit arithmetic does not wrap, and the first where it would.
        {178956969, 536870908}, {178956970, 536870912}, {INT32_MAX, 6442450944ull},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FilterRowStride(c.width), c.stride) << "width " << c.width;
}

#if defined(__x86_64__) || defined(__i386__)
TEST(Dispatch, PicksAvx2WhereTheCpuRunsItAndTheTableElsewhere)
{
    __builtin_cpu_init();
    // The compiler's own CPU query gives an answer independent of CpuRunsPath, so the two can be
    // checked against each other.
    const bool avx2 = __builtin_cpu_supports("avx2");
    EXPECT_EQ(tarnvik::BestPixelPath(), avx2 ? tarnvik::kAvx2Path : tarnvik::kTablePath);
    EXPECT_EQ(tarnvik::CpuRunsPath(tarnvik::kAvx2Path), avx2);
    EXPECT_FALSE(tarnvik::CpuRunsPath(tarnvik::kNeonPath));
}
#elif defined(__aarch64__)
TEST(Dispatch, PicksNeonOnEveryArm64Cpu)
{
    // Unlike the x86 test, this one queries no CPU feature first: the expected path is the same on
    // every machine that builds this branch.
    EXPECT_EQ(tarnvik::BestPixelPath(), tarnvik::kNeonPath);
    EXPECT_TRUE(tarnvik::CpuRunsPath(tarnvik::kNeonPath));
    EXPECT_FALSE(tarnvik::CpuRunsPath(tarnvik::kAvx2Path));
}
#endif

} // namespace
