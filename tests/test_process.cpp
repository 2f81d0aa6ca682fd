// Process through the filter interface: known pixels, the caller's rounding mode, the parameter.
#include <fenv.h>

#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include <tarnvik/filter_interface.h>

#include "fp_control_register.h"
#include "test_images.h"

namespace {

// Frees a filter through its interface when the owning pointer leaves scope, even if an assertion
// ends the test early. The tests here make a filter with the factory, run small images through
// Process and compare the output with known pixels, the exact model or an earlier result. Those
// that change the floating-point state put it back afterwards, since it would otherwise carry over
// into later tests on the same thread.
struct FilterDeleter {
    void operator()(FilterInterface* f) const { delete f; }
};
typedef std::unique_ptr<FilterInterface, FilterDeleter> Filter;

TEST(Process, KnownPixels)
{
    Filter filter(CreateInstance());
    ASSERT_TRUE(filter);
    for (const uint8_t* c : kKnownPixels) {
        // Each table entry holds three source bytes followed by the three expected ones. The
        // fourth byte here is the row's padding and must survive.
        uint8_t pixel[4] = {c[0], c[1], c[2], 0x5A};
        EXPECT_EQ(filter->Process(1, 1, pixel, pixel, 0), 1);
        EXPECT_EQ(pixel[0], c[3]) << int(c[0]) << "," << int(c[1]) << "," << int(c[2]);
        EXPECT_EQ(pixel[1], c[4]) << int(c[0]) << "," << int(c[1]) << "," << int(c[2]);
        EXPECT_EQ(pixel[2], c[5]) << int(c[0]) << "," << int(c[1]) << "," << int(c[2]);
        EXPECT_EQ(pixel[3], 0x5A) << "padding changed";
    }
}

TEST(Process, EveryGreyPassesUnchanged)
{
    std::vector<uint8_t> greys(3 * 256), out(3 * 256);
    // In a grey the largest and smallest channels are equal, so saturation is zero and every
    // output channel is the value itself. The 256 pixels take 768 bytes, which needs no padding.
    for (int i = 0; i < 256; ++i)
        greys[3 * i] = greys[3 * i + 1] = greys[3 * i + 2] = uint8_t(i);
    Filter filter(CreateInstance());
    filter->Process(256, 1, greys.data(), out.data(), 0);
    EXPECT_TRUE(out == greys);
}

TEST(Process, RestoresTheCallersRoundingModeAndIgnoresIt)
{
    const std::vector<uint8_t> image = testimages::ExtremesRow();
    const int width = int(image.size() / 3);  // a multiple of 4 bytes: no padding
    Filter filter(CreateInstance());
    for (int mode : {FE_TONEAREST, FE_DOWNWARD, FE_UPWARD, FE_TOWARDZERO}) {
        ASSERT_EQ(fesetround(mode), 0);
        std::vector<uint8_t> out(image.size());
        EXPECT_EQ(filter->Process(width, 1, image.data(), out.data(), 0), 1);
        EXPECT_EQ(fegetround(), mode);
        // The expected pixels are the same for all four modes, so a result that followed the
        // caller's mode would show up here.
        EXPECT_EQ(FirstWrongPixel(image.data(), out.data(), size_t(width)), -1)
            << "caller's mode " << mode;
        // Also when there is nothing to do.
        filter->Process(0, 0, nullptr, nullptr, 0);
        EXPECT_EQ(fegetround(), mode);
    }
    // Puts back the default mode for the tests that run after this one.
    fesetround(FE_TONEAREST);
}

#ifdef TARNVIK_HAVE_FP_CONTROL_REGISTER
// The register itself, not only what <fenv.h> reports: every bit comes back as the caller had it.
TEST(Process, KeepsEveryBitOfTheFloatingPointControlRegister)
{
    const std::vector<uint8_t> image = testimages::ExtremesRow();
    const int width = int(image.size() / 3);
    Filter filter(CreateInstance());
    const uint64_t original = fpcontrol::Read();
    for (uint64_t value : fpcontrol::Values()) {
        fpcontrol::Write(value);
        const uint64_t before = fpcontrol::Read();  // as the CPU keeps it
        std::vector<uint8_t> out(image.size());
        filter->Process(width, 1, image.data(), out.data(), 0);
        const uint64_t after = fpcontrol::Read();
        filter->Process(0, 0, nullptr, nullptr, 0);
        const uint64_t afterNothing = fpcontrol::Read();
        // The register is restored before anything is checked, so the model and the test framework
        // do not run under an unusual setting.
        fpcontrol::Write(original);
        // Confirms that the requested rounding mode really took effect; without that, the checks
        // below would prove nothing about it.
        EXPECT_EQ(fpcontrol::RoundingBits(before), fpcontrol::RoundingBits(value)) << fpcontrol::kName << " " << std::hex << value;
        // The comparison is with the value read back, not the value written, because the CPU may
        // not keep every bit it is given.
        EXPECT_EQ(after, before) << fpcontrol::kName << " " << std::hex << value;
        EXPECT_EQ(afterNothing, before) << fpcontrol::kName << " " << std::hex << value << ", nothing to do";
        EXPECT_EQ(FirstWrongPixel(image.data(), out.data(), size_t(width)), -1) << fpcontrol::kName << " " << std::hex << value;
    }
}
#endif

TEST(Process, ParameterHasNoEffect)
{
    const std::vector<uint8_t> image = testimages::ExtremesRow();
    const int width = int(image.size() / 3);
    Filter filter(CreateInstance());
    std::vector<uint8_t> reference(image.size());
    filter->Process(width, 1, image.data(), reference.data(), 0);
    // The values include both ends of the 32-bit range and the filter's own id.
    for (int32_t parameter : {1, -1, 0x7FFFFFFF, INT32_MIN, 0x45554C42}) {
        std::vector<uint8_t> out(image.size());
        EXPECT_EQ(filter->Process(width, 1, image.data(), out.data(), parameter), 1);
        EXPECT_TRUE(out == reference) << "parameter " << parameter;
    }
}

} // namespace
