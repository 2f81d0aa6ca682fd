// plug-in-tarnvik-blue inside headless GIMP: installed the way `make gimp-install` installs it,
// into a private GIMP profile, and driven from Script-Fu on fixtures libvips writes.
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <vips/vips.h>

#include "vips_test_images.h"

namespace {

struct GimpRun {
    int status;
    std::string output;  // GIMP's stdout and stderr, messages among them
};

// Loads IN, runs the plug-in on its active drawable in MODE (within SELECTION, a list of x y
// width height, when not empty) and saves the result as OUT, colour values of transparent
// pixels kept. Says "tarnvik-test: ran" or "tarnvik-test: failed" for the plug-in's outcome.
const char kScript[] = R"(
(define (tarnvik-test in out mode selection)
  (let* ((image (car (gimp-file-load RUN-NONINTERACTIVE in in)))
         (drawable (car (gimp-image-get-active-drawable image))))
    (if (pair? selection)
        (gimp-image-select-rectangle image CHANNEL-OP-REPLACE
          (car selection) (cadr selection) (caddr selection) (cadddr selection)))
    (gimp-message
      (if (catch #f (plug-in-tarnvik-blue mode image drawable) #t) "tarnvik-test: ran" "tarnvik-test: failed"))
    (file-png-save2 RUN-NONINTERACTIVE image drawable out out 0 9 0 0 0 0 0 0 1)
    (gimp-image-delete image)))
)";

std::string ReadText(const std::string& path)
{
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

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
        const GimpRun created = Gimp("");
        ASSERT_EQ(created.status, 0) << created.output;
        const std::string install = std::string("'") + TARNVIK_CMAKE + "' --install '" + TARNVIK_BUILD_DIR +
                                    "' --component gimp --prefix '" + dir + "/profile/plug-ins' >/dev/null";
        ASSERT_EQ(system(install.c_str()), 0);
    }

    std::string Path(const std::string& name) const { return dir + "/" + name; }

    // Runs `batch` (Script-Fu, after kScript) in headless GIMP, then quits it.
    GimpRun Gimp(const std::string& batch, const std::string& environment = "") const
    {
        std::ofstream(Path("test.scm")) << kScript << batch << "\n";
        const std::string log = Path("gimp.log");
        const std::string command =
            "cd '" + dir + "' && env HOME='" + dir + "/home' GIMP2_DIRECTORY='" + dir + "/profile' XDG_CONFIG_HOME='" +
            dir + "/home/config' XDG_CACHE_HOME='" + dir + "/home/cache' XDG_DATA_HOME='" + dir + "/home/data' " +
            environment + " gimp-console-2.10 -i -d -f -b '(load \"test.scm\")' -b '(gimp-quit 0)' >'" + log +
            "' 2>&1 </dev/null";
        const int raw = system(command.c_str());
        return GimpRun{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadText(log)};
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
    const GimpRun run = Gimp(batch, "TARNVIK_STRIP_ROWS=4");  // strip boundaries inside the images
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
    const GimpRun run = Gimp("(tarnvik-test \"" + Path("deep.png") + "\" \"" + Path("deep-out.png") + "\" RUN-NONINTERACTIVE '())");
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

// With a rectangular selection only the selected pixels change.
TEST_F(GimpPlugin, ChangesOnlyTheSelection)
{
    const int left = 5, top = 3, width = 20, height = 9;
    const std::string in = Fixture("selected.png", 4, VIPS_FORMAT_UCHAR, 11);
    const GimpRun run = Gimp("(tarnvik-test \"" + in + "\" \"" + Path("selected-out.png") + "\" RUN-NONINTERACTIVE '(" +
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
// CreateInstance gives no object, and a grey layer.
TEST_F(GimpPlugin, FailsWithAMessageWithoutHarmingGimp)
{
    const std::string rgb = Fixture("rgb.png", 3, VIPS_FORMAT_UCHAR, 3);
    VipsImage* grey = RandomImage(37, 23, 1, VIPS_FORMAT_UCHAR, VIPS_INTERPRETATION_B_W, 5);
    Save(grey, Path("grey.png"));
    struct Case {
        const char* name;
        std::string input, environment, message;
    } cases[] = {
        {"missing-module", rgb, "TARNVIK_MODULE=" + Path("no-such-module.so"), "cannot load the filter module"},
        {"null-object", rgb, std::string("TARNVIK_MODULE=") + TARNVIK_NULL_MODULE, "gave no filter object"},
        {"grey-layer", Path("grey.png"), "", "works on RGB and RGBA layers only"},
    };
    for (const Case& c : cases) {
        const std::string out = Path(std::string(c.name) + "-out.png");
        const GimpRun run = Gimp("(tarnvik-test \"" + c.input + "\" \"" + out + "\" RUN-NONINTERACTIVE '())", c.environment);
        EXPECT_EQ(run.status, 0) << c.name << ": " << run.output;
        EXPECT_NE(run.output.find("tarnvik-test: failed"), std::string::npos) << c.name << ": " << run.output;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << c.name << ": " << run.output;
        const Decoded before = Decode(c.input), after = Decode(out);
        EXPECT_EQ(after.pixels, before.pixels) << c.name;
    }
}

} // namespace
