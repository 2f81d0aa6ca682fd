// The libvips operation tarnvik_blue through the vips command and a language binding, with
// libvips loading the build's module folder as it loads the packaged one (VIPSHOME).
#include <stdlib.h>

#include <string>

#include <gtest/gtest.h>
#include <vips/vips.h>

#include "logged_command.h"
#include "vips_test_images.h"

namespace {

class VipsOperation : public ::testing::Test {
protected:
    std::string dir;

    static void SetUpTestSuite() { ASSERT_EQ(VIPS_INIT("vips_operation_tests"), 0); }

    void SetUp() override
    {
        dir = std::string(TARNVIK_VIPS_TEST_DIR) + "/" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        ASSERT_EQ(system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "'").c_str()), 0);
    }

    std::string Path(const std::string& name) const { return dir + "/" + name; }

    CommandRun Vips(const std::string& arguments, const std::string& environment = "") const
    {
        return RunLogged("cd '" + dir + "' && env -u TARNVIK_MODULE VIPSHOME='" + TARNVIK_VIPS_HOME + "' " + environment +
                             " '" TARNVIK_VIPS_COMMAND "' " + arguments,
                         Path("vips.log"));
    }
};

// Every band layout the filter takes, in images large enough for several regions on several
// threads: the exact model on every pixel, alpha kept; and a JPEG, whose decoded pixels go in.
TEST_F(VipsOperation, RecoloursEveryLayoutExactly)
{
    const struct {
        const char* name;
        int bands;
        VipsInterpretation type;
        const char* suffix;
    } cases[] = {
        {"grey", 1, VIPS_INTERPRETATION_B_W, ".png"},   {"grey-alpha", 2, VIPS_INTERPRETATION_B_W, ".png"},
        {"rgb", 3, VIPS_INTERPRETATION_sRGB, ".png"},   {"rgba", 4, VIPS_INTERPRETATION_sRGB, ".png"},
        {"jpeg", 3, VIPS_INTERPRETATION_sRGB, ".jpg"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string in = Path(std::string(c.name) + c.suffix), out = Path(std::string(c.name) + "-out.png");
        Save(RandomImage(613, 457, c.bands, VIPS_FORMAT_UCHAR, c.type, uint32_t(c.bands)), in);
        const CommandRun run = Vips("tarnvik_blue '" + in + "' '" + out + "'");
        ASSERT_EQ(run.status, 0) << run.output;
        ExpectRecoloured(Decode(in), Decode(out), c.name);
    }
}

// A 16-bit image goes to 8-bit sRGB first, as the filter takes it.
TEST_F(VipsOperation, SixteenBitImagesGoThroughEightBitSrgb)
{
    Save(RandomImage(67, 31, 3, VIPS_FORMAT_USHORT, VIPS_INTERPRETATION_RGB16, 5), Path("in16.png"));
    const CommandRun run = Vips("tarnvik_blue '" + Path("in16.png") + "' '" + Path("out.png") + "'");
    ASSERT_EQ(run.status, 0) << run.output;
    VipsImage* in = vips_image_new_from_file(Path("in16.png").c_str(), nullptr);
    ASSERT_NE(in, nullptr) << vips_error_buffer();
    VipsImage* eight;
    ASSERT_EQ(vips_colourspace(in, &eight, VIPS_INTERPRETATION_sRGB, nullptr), 0) << vips_error_buffer();
    g_object_unref(in);
    Save(eight, Path("in8.png"));
    ExpectRecoloured(Decode(Path("in8.png")), Decode(Path("out.png")), "16-bit");
}

#ifdef TARNVIK_INTROSPECTION_SCRIPT
// A language binding finds the operation too: GObject introspection, from Python.
TEST_F(VipsOperation, BindingsCallItThroughIntrospection)
{
    Save(RandomImage(97, 61, 4, VIPS_FORMAT_UCHAR, VIPS_INTERPRETATION_sRGB, 8), Path("in.png"));
    const CommandRun run = RunLogged("env -u TARNVIK_MODULE VIPSHOME='" + std::string(TARNVIK_VIPS_HOME) +
                                         "' /usr/bin/python3 '" + TARNVIK_INTROSPECTION_SCRIPT + "' '" + Path("in.png") +
                                         "' '" + Path("out.png") + "'",
                                     Path("python.log"));
    ASSERT_EQ(run.status, 0) << run.output;
    ExpectRecoloured(Decode(Path("in.png")), Decode(Path("out.png")), "through introspection");
}
#endif

// Without its module the operation fails with the reason, and vips with it: no output.
TEST_F(VipsOperation, WithoutTheModuleFailsWithTheReason)
{
    Save(RandomImage(23, 19, 3, VIPS_FORMAT_UCHAR, VIPS_INTERPRETATION_sRGB, 9), Path("in.png"));
    const CommandRun run = Vips("tarnvik_blue in.png out.png", "TARNVIK_MODULE=" + Path("no-such-module.so"));
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("tarnvik_blue: cannot load the filter module " + Path("no-such-module.so")),
              std::string::npos)
        << run.output;
    EXPECT_NE(system(("test -e '" + Path("out.png") + "'").c_str()), 0);
}

} // namespace
