// The GEGL operation tarnvik:blue through the gegl command, installed as `make gimp-install`
// installs it (the user's GEGL folder under XDG_DATA_HOME), on files libvips writes.
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <vips/vips.h>

#include "logged_command.h"
#include "vips_test_images.h"

namespace {

// Gives each test its own folder, holding a fresh install of the operation, its images, the GEGL
// cache and the log. Tests write an input with libvips, run gegl on it, then compare the decoded
// output with the input.
class GeglOperation : public ::testing::Test {
protected:
    std::string dir;

    static void SetUpTestSuite() { ASSERT_EQ(VIPS_INIT("gegl_operation_tests"), 0); }

    void SetUp() override
    {
        // The folder is named after the running test, so tests do not overwrite each other's
        // files, and it is emptied first so that no output of an earlier run can pass for a new
        // one. Path and Gegl rely on dir being set here.
        dir = std::string(TARNVIK_GEGL_TEST_DIR) + "/" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        ASSERT_EQ(system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "'").c_str()), 0);
        // Both components go under the same prefix, inside the data folder that Gegl later passes
        // as XDG_DATA_HOME. A failed assertion in SetUp keeps the test body from running.
        for (const char* component : {"gegl", "gegl-module"}) {
            const std::string install = std::string("'") + TARNVIK_CMAKE + "' --install '" + TARNVIK_BUILD_DIR +
                                        "' --component " + component + " --prefix '" + dir +
                                        "/data/gegl-0.4/plug-ins' >/dev/null";
            ASSERT_EQ(system(install.c_str()), 0);
        }
    }

    std::string Path(const std::string& name) const { return dir + "/" + name; }

    // `gegl IN -o OUT -- tarnvik:blue` with the operation installed here.
    CommandRun Gegl(const std::string& in, const std::string& out, const std::string& environment = "") const
    {
        // GEGL_PATH is unset so that a value inherited from the caller cannot redirect the plug-in
        // search. The extra environment stands before the command name, where env reads it as
        // NAME=value words; it is not quoted, so a value with a space would be split.
        return RunLogged("cd '" + dir + "' && env -u GEGL_PATH XDG_DATA_HOME='" + dir + "/data' XDG_CACHE_HOME='" + dir +
                             "/cache' " + environment + " gegl '" + in + "' -o '" + out + "' -- tarnvik:blue",
                         Path("gegl.log"));
    }
};

// gegl writes 16-bit PNG: 8-bit values come back as whole multiples of 257.
Decoded DecodeEightBitValues(const std::string& path)
{
    Decoded d;
    VipsImage* image = vips_image_new_from_file(path.c_str(), nullptr);
    if (image == nullptr) {
        // A file that cannot be loaded fails the test but still returns, with an empty pixel list.
        ADD_FAILURE() << path << ": " << vips_error_buffer();
        return d;
    }
    EXPECT_EQ(image->BandFmt, VIPS_FORMAT_USHORT) << path;
    d.width = image->Xsize;
    d.height = image->Ysize;
    d.bands = image->Bands;
    size_t size;
    uint16_t* samples = static_cast<uint16_t*>(vips_image_write_to_memory(image, &size));
    // The size is in bytes and each sample takes two. Multiplying by 257 repeats the byte: 128
    // becomes 32896 (0x8080) and 255 becomes 65535, so the division gives the 8-bit value back
    // exactly.
    for (size_t i = 0; i < size / 2; ++i) {
        EXPECT_EQ(samples[i] % 257, 0) << path << " sample " << i << " is not an 8-bit value";
        d.pixels.push_back(uint8_t(samples[i] / 257));
    }
    g_free(samples);
    g_object_unref(image);
    return d;
}

// RGB and RGBA PNG: the exact model on every pixel, alpha kept, with strip boundaries inside.
TEST_F(GeglOperation, RecoloursRgbAndRgbaPngExactly)
{
    for (int bands : {3, 4}) {
        const std::string name = bands == 3 ? "rgb" : "rgba";
        // The band count doubles as the seed, so the two images differ yet are the same on every
        // run. With 47 rows and strips of 4, the last strip is a short one of 3.
        Save(RandomImage(61, 47, bands, VIPS_FORMAT_UCHAR, VIPS_INTERPRETATION_sRGB, uint32_t(bands)), Path(name + ".png"));
        const CommandRun run = Gegl(Path(name + ".png"), Path(name + "-out.png"), "TARNVIK_STRIP_ROWS=4");
        ASSERT_EQ(run.status, 0) << run.output;
        EXPECT_EQ(run.output.find("tarnvik:blue"), std::string::npos) << run.output;  // no warning
        ExpectRecoloured(Decode(Path(name + ".png")), DecodeEightBitValues(Path(name + "-out.png")), name);
    }
}

// A float image: alpha and the greys (the filter leaves them as they are) come back bit for bit,
// also above 1.0; the other pixels are recoloured.
TEST_F(GeglOperation, FloatImagesKeepWhatTheFilterLeavesAlone)
{
    const int width = 29, height = 17;
    std::vector<float> samples(size_t(width) * height * 4);
    uint32_t seed = 7;
    for (float& s : samples) {
        // A fixed-seed generator that relies on unsigned wraparound. The top 24 bits divided by
        // 2^24 give values from 0 up to but not including 1, each exact in a float.
        seed = seed * 1664525u + 1013904223u;
        s = float(seed >> 8) / float(1 << 24);
    }
    // Every third pixel becomes a grey of three times its first sample, so its value can reach
    // almost 3.0; alpha keeps its random value. That makes 165 greys among the 493 pixels.
    for (size_t p = 0; p < samples.size() / 4; p += 3)
        samples[4 * p] = samples[4 * p + 1] = samples[4 * p + 2] = 3.0f * samples[4 * p];
    // libvips gets its own copy, leaving samples as the reference for the comparison below.
    VipsImage* image = vips_image_new_from_memory_copy(samples.data(), samples.size() * sizeof(float), width, height, 4,
                                                       VIPS_FORMAT_FLOAT);
    // scRGB is linear light in floats, where values above 1.0 are valid.
    image->Type = VIPS_INTERPRETATION_scRGB;
    Save(image, Path("float.tif"));
    const CommandRun run = Gegl(Path("float.tif"), Path("float-out.tif"));
    ASSERT_EQ(run.status, 0) << run.output;

    VipsImage* out = vips_image_new_from_file(Path("float-out.tif").c_str(), nullptr);
    ASSERT_NE(out, nullptr) << vips_error_buffer();
    ASSERT_EQ(out->BandFmt, VIPS_FORMAT_FLOAT);
    ASSERT_EQ(out->Bands, 4);
    size_t bytes;
    float* result = static_cast<float*>(vips_image_write_to_memory(out, &bytes));
    g_object_unref(out);
    // With the format and band count checked above, equal sizes make every index into samples
    // valid for result too.
    ASSERT_EQ(bytes, samples.size() * sizeof(float));
    size_t changed = 0, aboveOne = 0;
    for (size_t p = 0; p < samples.size() / 4; ++p) {
        const float* a = &samples[4 * p];
        const float* b = &result[4 * p];
        EXPECT_EQ(b[3], a[3]) << "alpha of pixel " << p;
        if (p % 3 == 0) {
            // memcmp compares the bits themselves, so even a rounding error in the last place
            // fails.
            EXPECT_EQ(memcmp(a, b, 3 * sizeof(float)), 0) << "grey pixel " << p << ": " << a[0] << " became " << b[0];
            aboveOne += a[0] > 1.0f;
        } else {
            changed += memcmp(a, b, 3 * sizeof(float)) != 0;
        }
    }
    g_free(result);
    // Shows that the fixture really had greys above 1.0; otherwise that part of the test would
    // pass without testing anything.
    EXPECT_GT(aboveOne, size_t(10));
    // At least 247 of the 328 coloured pixels must differ, so an operation that merely copies its
    // input fails.
    EXPECT_GT(changed, samples.size() / 4 / 2);
}

// Without its module the operation says why, once, and the pixels pass through.
TEST_F(GeglOperation, WithoutTheModuleWarnsAndPassesPixelsThrough)
{
    Save(RandomImage(23, 19, 4, VIPS_FORMAT_UCHAR, VIPS_INTERPRETATION_sRGB, 9), Path("in.png"));
    // The path lies in this test's freshly emptied folder, so the module is sure to be absent
    // although the operation itself is installed.
    const CommandRun run = Gegl(Path("in.png"), Path("out.png"), "TARNVIK_MODULE=" + Path("no-such-module.so"));
    // The missing module must not make gegl itself fail: it still exits with 0 and writes the
    // output.
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("cannot load the filter module"), std::string::npos) << run.output;
    // All four bands are compared, alpha included, after the 16-bit output is brought back to 8
    // bits.
    EXPECT_EQ(DecodeEightBitValues(Path("out.png")).pixels, Decode(Path("in.png")).pixels);
}

} // namespace
