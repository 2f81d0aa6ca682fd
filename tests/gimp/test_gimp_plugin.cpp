// plug-in-tarnvik-blue inside headless GIMP: installed the way `make gimp-install` installs it,
// into a private GIMP profile, and driven from Script-Fu on fixtures libvips writes.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <vips/vips.h>

#include "logged_command.h"
#include "vips_test_images.h"

namespace {

// Loads IN, runs the plug-in in MODE on what PREPARE makes of the image's active layer (within
// SELECTION, a list of x y width height, when not empty) and saves that layer as OUT, colour
// values of transparent pixels kept. Says "tarnvik-test: ran" or "tarnvik-test: failed" for the
// plug-in's outcome. tarnvik-test runs it on the layer itself.
const char kScript[] = R"(
(define (tarnvik-run in out mode selection prepare)
  (let* ((image (car (gimp-file-load RUN-NONINTERACTIVE in in)))
         (layer (car (gimp-image-get-active-drawable image)))
         (target (prepare image layer)))
    (if (pair? selection)
        (gimp-image-select-rectangle image CHANNEL-OP-REPLACE
          (car selection) (cadr selection) (caddr selection) (cadddr selection)))
    (gimp-message
      (if (catch #f (plug-in-tarnvik-blue mode image target) #t) "tarnvik-test: ran" "tarnvik-test: failed"))
    (file-png-save2 RUN-NONINTERACTIVE image layer out out 0 9 0 0 0 0 0 0 1)
    (gimp-image-delete image)))
(define (tarnvik-test in out mode selection)
  (tarnvik-run in out mode selection (lambda (image layer) layer)))
(define (tarnvik-in-group image layer)
  (let ((group (car (gimp-layer-group-new image))))
    (gimp-image-insert-layer image group 0 0)
    (gimp-image-reorder-item image layer group 0)
    group))
(define (tarnvik-locked image layer)
  (gimp-item-set-lock-content layer TRUE)
  layer)
)";

class GimpPlugin : public ::testing::Test {
protected:
    std::string dir;

    static void SetUpTestSuite() { ASSERT_EQ(VIPS_INIT("gimp_plugin_tests"), 0); }

    // A private GIMP (profile, caches, home) under the build tree, made by GIMP itself, with the
    // plug-in installed into it.
    void SetUp() override
    {
        dir = std::string(TARNVIK_GIMP_TEST_DIR) + "/" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        ASSERT_EQ(system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "/home'").c_str()), 0);
        const CommandRun created = Gimp("");
        ASSERT_EQ(created.status, 0) << created.output;
        for (const char* component : {"gimp", "gimp-module"}) {
            const std::string install = std::string("'") + TARNVIK_CMAKE + "' --install '" + TARNVIK_BUILD_DIR +
                                        "' --component " + component + " --prefix '" + dir + "/profile/plug-ins' >/dev/null";
            ASSERT_EQ(system(install.c_str()), 0);
        }
    }

    std::string Path(const std::string& name) const { return dir + "/" + name; }

    // Runs `batch` (Script-Fu, after kScript) in headless GIMP, then quits it.
    CommandRun Gimp(const std::string& batch, const std::string& environment = "") const
    {
        std::ofstream(Path("test.scm")) << kScript << batch << "\n";
        return RunLogged("cd '" + dir + "' && env HOME='" + dir + "/home' GIMP2_DIRECTORY='" + dir +
                             "/profile' XDG_CONFIG_HOME='" + dir + "/home/config' XDG_CACHE_HOME='" + dir +
                             "/home/cache' XDG_DATA_HOME='" + dir + "/home/data' " + environment +
                             " gimp-console-2.10 -i -d -f -b '(load \"test.scm\")' -b '(gimp-quit 0)'",
                         Path("gimp.log"));
    }

    std::string Fixture(const std::string& name, int bands, VipsBandFormat format, uint32_t seed) const
    {
        Save(RandomImage(37, 23, bands, format, format == VIPS_FORMAT_USHORT ? VIPS_INTERPRETATION_RGB16 : VIPS_INTERPRETATION_sRGB, seed),
             Path(name));
        return Path(name);
    }
};

// Every run mode does the same, on RGB and RGBA layers: the exact model, alpha untouched.
TEST_F(GimpPlugin, RecoloursRgbAndRgbaLayersInEveryRunMode)
{
    struct Case {
        const char* name;
        int bands;
        const char* mode;
    } cases[] = {
        {"rgb-interactive", 3, "RUN-INTERACTIVE"},
        {"rgba-noninteractive", 4, "RUN-NONINTERACTIVE"},
        {"rgb-last-values", 3, "RUN-WITH-LAST-VALS"},
        {"rgba-last-values", 4, "RUN-WITH-LAST-VALS"},
    };
    std::string batch;
    uint32_t seed = 1;
    for (const Case& c : cases) {
        const std::string in = Fixture(std::string(c.name) + ".png", c.bands, VIPS_FORMAT_UCHAR, seed++);
        batch += std::string("(tarnvik-test \"") + in + "\" \"" + Path(std::string(c.name) + "-out.png") + "\" " +
                 c.mode + " '())\n";
    }
    const CommandRun run = Gimp(batch, "TARNVIK_STRIP_ROWS=4");  // strip boundaries inside the images
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output.find("tarnvik-test: failed"), std::string::npos) << run.output;
    for (const Case& c : cases)
        ExpectRecoloured(Decode(Path(std::string(c.name) + ".png")), Decode(Path(std::string(c.name) + "-out.png")), c.name);
}

// A 16-bit image goes through 8 bits for the filter: samples that are whole multiples of 257
// survive that exactly, so the result is the model's, scaled back.
TEST_F(GimpPlugin, SixteenBitImagesAreConvertedByGegl)
{
    VipsImage* bytes = RandomImage(37, 23, 3, VIPS_FORMAT_UCHAR, VIPS_INTERPRETATION_sRGB, 7);
    VipsImage *scaled, *wide;
    ASSERT_EQ(vips_linear1(bytes, &scaled, 257.0, 0.0, nullptr), 0);
    ASSERT_EQ(vips_cast_ushort(scaled, &wide, nullptr), 0);
    wide->Type = VIPS_INTERPRETATION_RGB16;
    Save(wide, Path("deep.png"));
    g_object_unref(scaled);
    Save(bytes, Path("deep-as-bytes.png"));
    const CommandRun run = Gimp("(tarnvik-test \"" + Path("deep.png") + "\" \"" + Path("deep-out.png") + "\" RUN-NONINTERACTIVE '())");
    ASSERT_EQ(run.status, 0) << run.output;

    VipsImage* out = vips_image_new_from_file(Path("deep-out.png").c_str(), nullptr);
    ASSERT_NE(out, nullptr) << vips_error_buffer();
    ASSERT_EQ(out->BandFmt, VIPS_FORMAT_USHORT);
    VipsImage *divided, *narrowed;
    ASSERT_EQ(vips_linear1(out, &divided, 1.0 / 257.0, 0.0, nullptr), 0);
    ASSERT_EQ(vips_cast_uchar(divided, &narrowed, nullptr), 0);
    narrowed->Type = VIPS_INTERPRETATION_sRGB;
    Save(narrowed, Path("deep-out-as-bytes.png"));
    g_object_unref(divided);
    g_object_unref(out);
    ExpectRecoloured(Decode(Path("deep-as-bytes.png")), Decode(Path("deep-out-as-bytes.png")), "16-bit");
}

// In a 16-bit image the filter's 8-bit colours come back as whole multiples of 257, while alpha
// and the pixels the filter leaves unchanged (every third one is a grey here) keep all 16 bits.
TEST_F(GimpPlugin, SixteenBitImagesKeepAlphaAndUntouchedPixels)
{
    const int width = 37, height = 23;
    std::vector<uint16_t> samples = RandomSamples<uint16_t>(size_t(width) * height * 4, 13);
    for (size_t p = 0; p < samples.size() / 4; p += 3)
        samples[4 * p + 1] = samples[4 * p + 2] = samples[4 * p];
    VipsImage* image = vips_image_new_from_memory_copy(samples.data(), samples.size() * 2, width, height, 4,
                                                       VIPS_FORMAT_USHORT);
    image->Type = VIPS_INTERPRETATION_RGB16;
    Save(image, Path("deep-alpha.png"));
    const CommandRun run = Gimp("(tarnvik-test \"" + Path("deep-alpha.png") + "\" \"" + Path("deep-alpha-out.png") +
                                 "\" RUN-NONINTERACTIVE '())",
                             "TARNVIK_STRIP_ROWS=4");
    ASSERT_EQ(run.status, 0) << run.output;
    ASSERT_EQ(run.output.find("tarnvik-test: failed"), std::string::npos) << run.output;

    VipsImage* out = vips_image_new_from_file(Path("deep-alpha-out.png").c_str(), nullptr);
    ASSERT_NE(out, nullptr) << vips_error_buffer();
    ASSERT_EQ(out->BandFmt, VIPS_FORMAT_USHORT);
    ASSERT_EQ(out->Bands, 4);
    size_t bytes;
    uint16_t* result = static_cast<uint16_t*>(vips_image_write_to_memory(out, &bytes));
    g_object_unref(out);
    ASSERT_EQ(bytes, samples.size() * 2);
    size_t changed = 0;
    for (size_t p = 0; p < samples.size() / 4; ++p) {
        const uint16_t* a = &samples[4 * p];
        const uint16_t* b = &result[4 * p];
        EXPECT_EQ(b[3], a[3]) << "alpha of pixel " << p;
        if (p % 3 == 0) {
            EXPECT_TRUE(b[0] == a[0] && b[1] == a[0] && b[2] == a[0]) << "grey pixel " << p << ": " << a[0] << " became "
                                                                      << b[0] << " " << b[1] << " " << b[2];
        } else {
            for (int c = 0; c < 3; ++c)
                EXPECT_EQ(b[c] % 257, 0) << "pixel " << p << " channel " << c << " is not an 8-bit value";
            changed += memcmp(a, b, 6) != 0;
        }
    }
    g_free(result);
    EXPECT_GT(changed, samples.size() / 4 / 2);  // the coloured pixels did go through the filter
}

// With a rectangular selection only the selected pixels change.
TEST_F(GimpPlugin, ChangesOnlyTheSelection)
{
    const int left = 5, top = 3, width = 20, height = 9;
    const std::string in = Fixture("selected.png", 4, VIPS_FORMAT_UCHAR, 11);
    const CommandRun run = Gimp("(tarnvik-test \"" + in + "\" \"" + Path("selected-out.png") + "\" RUN-NONINTERACTIVE '(" +
                             std::to_string(left) + " " + std::to_string(top) + " " + std::to_string(width) + " " +
                             std::to_string(height) + "))",
                             "TARNVIK_STRIP_ROWS=4");
    ASSERT_EQ(run.status, 0) << run.output;
    const Decoded before = Decode(in), after = Decode(Path("selected-out.png"));
    ASSERT_EQ(after.pixels.size(), before.pixels.size());
    size_t changed = 0;
    for (int y = 0; y < before.height; ++y) {
        for (int x = 0; x < before.width; ++x) {
            const uint8_t* a = &before.pixels[(size_t(y) * before.width + x) * 4];
            const uint8_t* b = &after.pixels[(size_t(y) * before.width + x) * 4];
            const bool inside = x >= left && x < left + width && y >= top && y < top + height;
            uint8_t expected[3] = {a[2], a[1], a[0]};
            if (inside) {
                const uint8_t bgr[3] = {a[2], a[1], a[0]};
                ModelRecolour(bgr, expected);
            }
            ASSERT_EQ(b[0], expected[2]) << x << "," << y;
            ASSERT_EQ(b[1], expected[1]) << x << "," << y;
            ASSERT_EQ(b[2], expected[0]) << x << "," << y;
            ASSERT_EQ(b[3], a[3]) << x << "," << y;
            changed += memcmp(a, b, 4) != 0;
        }
    }
    EXPECT_GT(changed, size_t(width * height / 2));  // the fixture's colours are not already blue
}

// The procedure fails with a message, GIMP lives on (the script goes on to save, and GIMP
// quits normally), and the image is untouched: for a missing module, a module whose
// CreateInstance gives no object, a grey layer, and, as GIMP's own filters refuse them, a layer
// group (the layer inside it stays as it was) and a layer whose pixels are locked.
TEST_F(GimpPlugin, FailsWithAMessageWithoutHarmingGimp)
{
    const std::string rgb = Fixture("rgb.png", 3, VIPS_FORMAT_UCHAR, 3);
    VipsImage* grey = RandomImage(37, 23, 1, VIPS_FORMAT_UCHAR, VIPS_INTERPRETATION_B_W, 5);
    Save(grey, Path("grey.png"));
    struct Case {
        const char* name;
        std::string input, environment, message;
        const char* prepare;
    } cases[] = {
        {"missing-module", rgb, "TARNVIK_MODULE=" + Path("no-such-module.so"), "cannot load the filter module",
         "(lambda (image layer) layer)"},
        {"null-object", rgb, std::string("TARNVIK_MODULE=") + TARNVIK_NULL_MODULE, "gave no filter object",
         "(lambda (image layer) layer)"},
        {"grey-layer", Path("grey.png"), "", "works on RGB and RGBA layers only", "(lambda (image layer) layer)"},
        {"layer-group", rgb, "", "it is a layer group", "tarnvik-in-group"},
        {"locked-pixels", rgb, "", "its pixels are locked", "tarnvik-locked"},
    };
    for (const Case& c : cases) {
        const std::string out = Path(std::string(c.name) + "-out.png");
        const CommandRun run = Gimp("(tarnvik-run \"" + c.input + "\" \"" + out + "\" RUN-NONINTERACTIVE '() " + c.prepare + ")",
                                 c.environment);
        EXPECT_EQ(run.status, 0) << c.name << ": " << run.output;
        EXPECT_NE(run.output.find("tarnvik-test: failed"), std::string::npos) << c.name << ": " << run.output;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << c.name << ": " << run.output;
        const Decoded before = Decode(c.input), after = Decode(out);
        EXPECT_EQ(after.pixels, before.pixels) << c.name;
    }
}

} // namespace
