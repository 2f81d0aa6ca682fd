// The tarnvik program end to end, through the real module, on files libvips writes and reads.
#include <sys/stat.h>

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <vips/vips.h>

#include "command/command_fixture.h"

namespace {

// A profile libvips itself makes, so that the fixture carries a real ICC block.
VipsImage* WithSrgbProfile(VipsImage* image)
{
    VipsImage* tagged;
    // EXPECT is used and not ASSERT, which can't return from a function that has a value to give
    // back.
    EXPECT_EQ(vips_icc_transform(image, &tagged, "srgb", "input_profile", "srgb", "embedded", FALSE, nullptr), 0);
    // The caller's reference is given up here and replaced by the returned one, so calls can be
    // nested around RandomImage without a leak.
    g_object_unref(image);
    return tagged;
}

// Each case makes its input if needed, runs the program, and then compares the two decoded files.
// The table says how much of the comparison applies to each pair of formats.
TEST_F(TarnvikHost, RecoloursEveryKindOfImageAndKeepsItsMetadata)
{
    // A JPEG as cameras write them: a colour profile, an EXIF block saying "rotate 90°", XMP.
    const auto cameraJpeg = [](const std::string& path) {
        VipsImage* image = WithSrgbProfile(RandomImage(40, 24, 3, VIPS_FORMAT_UCHAR, VIPS_INTERPRETATION_sRGB, 3));
        VipsImage* tagged;
        // The resolution is in pixels per millimetre: 11.811 x 25.4 is 300 to the inch. The copy
        // gives an image of our own to attach metadata to. A failed ASSERT leaves only this
        // lambda, not the test.
        ASSERT_EQ(vips_copy(image, &tagged, "xres", 11.811, "yres", 11.811, nullptr), 0);  // 300 dpi
        g_object_unref(image);
        vips_image_set_int(tagged, VIPS_META_ORIENTATION, 6);
        const char xmp[] = "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
                           "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'/></x:xmpmeta>";
        // The length leaves out the literal's closing zero byte, which is no part of the XMP
        // packet. The data are copied, so the local array may go out of scope.
        vips_image_set_blob_copy(tagged, VIPS_META_XMP_NAME, xmp, sizeof xmp - 1);
        Save(tagged, path + "[Q=95]");
    };
    const auto plain = [](int bands, VipsBandFormat format, VipsInterpretation type) {
        // Captures by value, since the maker is called from the loop long after `plain` and its
        // parameters are gone.
        return [=](const std::string& path) { Save(RandomImage(37, 9, bands, format, type, 7), path); };
    };
    const auto cmykJpeg = [](const std::string& path) {
        VipsImage* cmyk;
        VipsImage* rgb = RandomImage(16, 8, 3, VIPS_FORMAT_UCHAR, VIPS_INTERPRETATION_sRGB, 5);
        ASSERT_EQ(vips_colourspace(rgb, &cmyk, VIPS_INTERPRETATION_CMYK, nullptr), 0);
        g_object_unref(rgb);
        Save(cmyk, path);
    };
    const auto palettePng = [](const std::string& path) {
        // Reducing to a palette may change colours, so the test later compares the output with
        // this file decoded again, not with the random image it came from.
        Save(RandomImage(20, 6, 3, VIPS_FORMAT_UCHAR, VIPS_INTERPRETATION_sRGB, 9), path + "[palette]");
    };
    const struct {
        const char* input;
        const char* output;
        std::function<void(const std::string&)> make;
        const char* note;  // the conversion line expected on stderr, or ""
        // `checkPixels` is false where the output is lossy: camera.jpg to JPEG and to plain WebP.
        // The WebP output with [lossless] can be checked.
        bool checkPixels, metadata, resolution;
    } cases[] = {
        {"rgb.png", "out.png", plain(3, VIPS_FORMAT_UCHAR, VIPS_INTERPRETATION_sRGB), "", true, false, false},
        {"rgba.png", "out.png", plain(4, VIPS_FORMAT_UCHAR, VIPS_INTERPRETATION_sRGB), "", true, false, false},
        {"grey.png", "out.png", plain(1, VIPS_FORMAT_UCHAR, VIPS_INTERPRETATION_B_W), "", true, false, false},
        {"grey-alpha.png", "out.png", plain(2, VIPS_FORMAT_UCHAR, VIPS_INTERPRETATION_B_W), "", true, false, false},
        {"rgb16.png", "out.png", plain(3, VIPS_FORMAT_USHORT, VIPS_INTERPRETATION_RGB16), "16-bit RGB image converted", true, false, false},
        {"grey16.tif", "out.tif", plain(1, VIPS_FORMAT_USHORT, VIPS_INTERPRETATION_GREY16), "16-bit grey image converted", true, false, false},
        {"rgb.tif", "out.tif", plain(3, VIPS_FORMAT_UCHAR, VIPS_INTERPRETATION_sRGB), "", true, false, false},
        {"rgb.webp", "out.webp[lossless]", plain(3, VIPS_FORMAT_UCHAR, VIPS_INTERPRETATION_sRGB), "", true, false, false},
        {"palette.png", "out.png", palettePng, "palette image", true, false, false},
        {"cmyk.jpg", "out.png", cmykJpeg, "CMYK image converted to 8-bit sRGB", true, false, false},
        {"camera.jpg", "out.png", cameraJpeg, "", true, true, true},
        {"camera.jpg", "out.jpg", cameraJpeg, "", false, true, true},
        {"camera.jpg", "out.tif", cameraJpeg, "", true, true, true},
        {"camera.jpg", "out.webp", cameraJpeg, "", false, true, false},  // WebP has no resolution
    };
    for (const auto& c : cases) {
        const std::string what = std::string(c.input) + " to " + c.output;
        const std::string input = Path(c.input);
        // camera.jpg serves four cases and is made only for the first of them.
        if (!Exists(input))
            c.make(input);
        const Result result = Run("'" + input + "' '" + Path(c.output) + "'");
        // Stops the test at the first failure, because the cases share output names: going on
        // would decode the out.png an earlier case left behind.
        ASSERT_EQ(result.status, 0) << what << ": " << result.output;
        // Cases without a note must print nothing at all, so an unexpected conversion message
        // fails them too.
        if (*c.note)
            EXPECT_NE(result.output.find(c.note), std::string::npos) << what << ": " << result.output;
        else
            EXPECT_EQ(result.output, "") << what;
        // Removes the saver options, so "out.webp[lossless]" is looked for on disk as "out.webp".
        // The returned string is newly allocated and must be freed with g_free.
        char* outputFile = vips_filename_get_filename(Path(c.output).c_str());
        const Decoded in = Decode(input, true), out = Decode(outputFile);
        g_free(outputFile);
        if (c.checkPixels)
            ExpectRecoloured(in, out, what);
        if (c.metadata) {
            // Checked first because two missing profiles would also compare as equal on the next
            // line.
            EXPECT_FALSE(in.icc.empty()) << what;
            EXPECT_TRUE(out.icc == in.icc) << what << ": the ICC profile, " << out.icc.size() << " bytes";
            EXPECT_EQ(out.orientation, 6) << what << ": the EXIF orientation";
            EXPECT_TRUE(out.hasXmp) << what;
            // The tolerance allows for formats that store the resolution in other units: 300 to
            // the inch in a JPEG comes back as 11.81102.
            if (c.resolution)
                EXPECT_NEAR(out.xres, 11.811, 0.01) << what << ": the resolution";
        }
    }
}

TEST_F(TarnvikHost, SameBytesForOneAndSevenThreadsAndSaverOptionsApply)
{
    // Neither 301 nor 197 is a multiple of 7, so seven threads can't share the image in equal
    // whole rows or columns.
    const std::string input = WriteRgb("big.png", 301, 197, 3, 11);
    ASSERT_EQ(Run("--threads 1 '" + input + "' '" + Path("one.png") + "'").status, 0);
    ASSERT_EQ(Run("--threads 7 '" + input + "' '" + Path("seven.png") + "'").status, 0);
    // Compares whole files, so the encoding and metadata must match as well as the pixels. The
    // check after it is still needed, as two equally wrong files would pass this one.
    EXPECT_EQ(ReadFile(Path("one.png")), ReadFile(Path("seven.png")));
    ExpectRecoloured(Decode(input), Decode(Path("seven.png")), "seven threads");

    ASSERT_EQ(Run("'" + input + "' '" + Path("small.jpg[Q=20]") + "'").status, 0);
    ASSERT_EQ(Run("'" + input + "' '" + Path("fine.jpg[Q=98]") + "'").status, 0);
    // Asking for less than half the size, not just a smaller file, shows that the Q values reached
    // the saver.
    EXPECT_LT(ReadFile(Path("small.jpg")).size(), ReadFile(Path("fine.jpg")).size() / 2);
}

TEST_F(TarnvikHost, BadInputsFailWithOneLineAndLeaveTheOutputAlone)
{
    // One valid PNG is the base for several of the damaged files, and it is also the input where
    // the fault lies in the module, the output name or the options.
    const std::string good = WriteRgb("good.png", 64, 64, 3, 5);
    const std::string png = ReadFile(good);
    WriteFile(Path("truncated.png"), png.substr(0, png.size() / 2));
    std::string badChecksum = png;
    badChecksum[40] ^= 0x55;  // inside the first data chunk
    WriteFile(Path("checksum.png"), badChecksum);
    WriteFile(Path("text.png"), "hello, not an image\n");
    // 40000 x 40000 is 1.6 thousand million pixels, past 2^30 (about 1.07 thousand million), so it
    // is the claimed size that gets this file refused.
    WriteFile(Path("huge.png"), PngClaiming(png, 40000, 40000));
    // Headers within 2^30 pixels that the pipeline still cannot take: a side past libvips'
    // coordinate limit (which it would drop to 1), a progressive JPEG whose coefficients and an
    // interlaced PNG whose pixels the decoder would hold whole, past the default 1 GB.
    WriteFile(Path("tall.ppm"), std::string("P6\n1 16777216\n255\n\x01\x02\x03"));
    // Without chroma subsampling all three components are full size. At 16384 x 16384 with 2-byte
    // coefficients, that makes 2^28 x 3 x 2 bytes = 1536 MB, over the budget of 1024 MB.
    Save(RandomImage(64, 64, 3, VIPS_FORMAT_UCHAR, VIPS_INTERPRETATION_sRGB, 4),
         Path("progressive.jpg[interlace,subsample-mode=off]"));
    WriteFile(Path("progressive.jpg"), JpegClaiming(ReadFile(Path("progressive.jpg")), 16384, 16384));
    // 20000 x 20000 pixels of 3 bytes are 1.2 thousand million bytes, about 1144 MB: over the
    // budget, though the pixel count is well below 2^30.
    WriteFile(Path("interlaced.png"), PngClaiming(png, 20000, 20000, true));
    // A valid one-pixel BMP: libvips reads BMP only through ImageMagick, which stays blocked.
    WriteFile(Path("picture.bmp"), OnePixelBmp());
    ASSERT_EQ(mkdir(Path("folder.png").c_str(), 0755), 0);
    // Most cases name this file as their output. Its text is no image, so any write to it would
    // show.
    WriteFile(Path("existing.png"), "keep me");
    const std::string existing = " '" + Path("existing.png") + "'";
    // Status 1 means the run failed on a file or a module, and 2 means the command line was wrong.
    // `mention` need only occur somewhere in the message.
    const struct {
        std::string arguments, mention;
        int status;
    } cases[] = {
        {"'" + Path("missing.png") + "'" + existing, "missing.png", 1},
        {"'" + Path("truncated.png") + "'" + existing, "truncated.png", 1},
        {"'" + Path("checksum.png") + "'" + existing, "checksum.png", 1},
        {"'" + Path("text.png") + "'" + existing, "text.png", 1},
        {"'" + Path("huge.png") + "'" + existing, "too large", 1},
        {"'" + Path("tall.ppm") + "'" + existing, "1 x 16777216 pixels is too large", 1},
        {"'" + Path("progressive.jpg") + "'" + existing, "past the memory budget of 1024 MB", 1},
        {"'" + Path("interlaced.png") + "'" + existing, "past the memory budget of 1024 MB", 1},
        {"'" + Path("picture.bmp") + "'" + existing, "blocked as unsafe for untrusted files", 1},
        {"'" + Path("folder.png") + "'" + existing, "is a directory", 1},
        {"'" + good + "' '" + Path("out.xyz") + "'", "no saver", 2},
        {"--module /nonexistent/Tarnvik.so '" + good + "'" + existing, "/nonexistent", 1},
        {"--module " TARNVIK_NO_FACTORY_MODULE " '" + good + "'" + existing, "no CreateInstance", 1},
        {"--module " TARNVIK_NULL_MODULE " '" + good + "'" + existing, "no filter object", 1},
        // Usage errors: the parser's own are in test_options.cpp; these need the image library.
        {"--format xyz '" + good + "' --out-dir '" + Path("xyz") + "'", "--format xyz: libvips has no saver", 2},
        {"--bogus '" + good + "'" + existing, "unknown option '--bogus'\n(tarnvik --help shows the usage)", 2},
    };
    for (const auto& c : cases) {
        const Result result = Run(c.arguments);
        EXPECT_EQ(result.status, c.status) << c.arguments << "\n" << result.output;
        EXPECT_NE(result.output.find(c.mention), std::string::npos) << c.arguments << "\n" << result.output;
        // Searching backwards from position 0 can match only at the start, so this asks whether
        // the output begins with the prefix.
        EXPECT_EQ(result.output.rfind("tarnvik: ", 0), 0u) << result.output;
        // Usage errors are left out because they may add a second line that points to --help.
        if (c.status == 1)
            EXPECT_EQ(std::count(result.output.begin(), result.output.end(), '\n'), 1) << result.output;
        // Read again after every case, so the message names the command that touched the file.
        EXPECT_EQ(ReadFile(Path("existing.png")), "keep me") << c.arguments;
    }
    const std::vector<std::string> expected = {"checksum.png", "existing.png", "folder.png", "good.png",
                                               "huge.png", "interlaced.png", "picture.bmp", "progressive.jpg",
                                               "tall.ppm", "text.png", "truncated.png"};
    // The list also shows that neither out.xyz nor the folder xyz was created by the cases that
    // named them.
    EXPECT_EQ(Files(), expected) << "a temporary or partial file was left behind";
}

// A saver or loader option that does not exist, or a value it cannot take, is wrong usage: the
// run stops with status 2 and one line naming the option and the saver or loader, before any
// image is decoded (no conversion note) and before any file of a batch is written.
TEST_F(TarnvikHost, UnknownSaverAndLoaderOptionsAreUsageErrorsBeforeAnyImageIsRead)
{
    const std::string good = WriteRgb("good.png", 8, 6, 3, 5);
    Save(RandomImage(8, 6, 3, VIPS_FORMAT_UCHAR, VIPS_INTERPRETATION_sRGB, 6), Path("good.tif"));
    const std::string tif = Path("good.tif");
    // `line` is the message without the "tarnvik: " prefix and the closing help hint, which the
    // loop adds.
    const struct {
        std::string arguments, line;
    } cases[] = {
        {"'" + good + "' '" + Path("out.jpg[Qx=90]") + "'", "'" + Path("out.jpg[Qx=90]") + "': saver jpegsave: no property named `Qx'"},
        {"'" + good + "' '" + Path("out.jpg[Q=abc]") + "'", "'" + Path("out.jpg[Q=abc]") + "': saver jpegsave: 'abc' is not an integer"},
        {"'" + tif + "[foo=1]' '" + Path("out.png") + "'", "'" + tif + "[foo=1]': loader tiffload: no property named `foo'"},
        {"'" + tif + "[page=x]' '" + Path("out.png") + "'", "'" + tif + "[page=x]': loader tiffload: 'x' is not an integer"},
        {"'" + good + "' --out-dir '" + Path("batch") + "' --format 'jpg[Qx=90]'", "--format jpg[Qx=90]: saver jpegsave: no property named `Qx'"},
        // The good file comes first: a batch that started would have written it.
        {"'" + good + "' '" + tif + "[foo=1]' --out-dir '" + Path("batch") + "'", "'" + tif + "[foo=1]': loader tiffload: no property named `foo'"},
    };
    for (const auto& c : cases) {
        const Result result = Run(c.arguments);
        EXPECT_EQ(result.status, 2) << c.arguments << "\n" << result.output;
        // The whole output is compared, so an extra line, such as a conversion note from an image
        // already being read, would fail the case.
        EXPECT_EQ(result.output, "tarnvik: " + c.line + "\n(tarnvik --help shows the usage)\n") << c.arguments;
        // Not even the batch's output folder may exist, so the options of all inputs have to be
        // checked before it is made.
        EXPECT_FALSE(Exists(Path("batch"))) << c.arguments;
        EXPECT_FALSE(Exists(Path("out.png")) || Exists(Path("out.jpg"))) << c.arguments;
    }
    // Options that exist still apply, and a file whose name has brackets is that file.
    EXPECT_EQ(Run("'" + tif + "[page=0]' '" + Path("out.png") + "'").status, 0);
    // The same [foo=1] on good.tif is refused above as an unknown option. Here a file with that
    // full name exists, so the brackets are taken as part of the name.
    WriteFile(Path("odd[foo=1]"), ReadFile(good));
    const Result literal = Run("'" + Path("odd[foo=1]") + "' '" + Path("odd.png") + "'");
    EXPECT_EQ(literal.status, 0) << literal.output;
}

TEST_F(TarnvikHost, ReplacesAnExistingOutputOnSuccess)
{
    const std::string input = WriteRgb("in.png", 6, 6, 3, 9);
    // The old contents can't be decoded as an image, so the check below passes only if the file
    // was really replaced.
    WriteFile(Path("existing.png"), "old contents");
    ASSERT_EQ(Run("'" + input + "' '" + Path("existing.png") + "'").status, 0);
    ExpectRecoloured(Decode(input), Decode(Path("existing.png")), "replaced");
}

TEST_F(TarnvikHost, InfoDemoHelpAndVersion)
{
    Result info = Run("--info");
    EXPECT_EQ(info.status, 0) << info.output;
    // The number holds the four letters with the lowest byte first: 0x42, 0x4C, 0x55, 0x45 are B,
    // L, U, E.
    EXPECT_NE(info.output.find("filter id: BLUE (0x45554C42)"), std::string::npos) << info.output;
    // The line break straight after BLUE shows that no other id follows it in the list.
    EXPECT_NE(info.output.find("id list: BLUE\n"), std::string::npos) << info.output;

    Result demo = Run("--demo '" + Path("demo/nested") + "'");  // parents made too
    // An ASSERT, since the lines below decode the files this run should have written.
    ASSERT_EQ(demo.status, 0) << demo.output;
    EXPECT_NE(demo.output.find(Path("demo/nested/chart.png")), std::string::npos);
    // The demo writes both its chart and the recoloured copy, so its own input serves as the
    // reference.
    ExpectRecoloured(Decode(Path("demo/nested/chart.png")), Decode(Path("demo/nested/chart-blue.png")), "demo");

    EXPECT_EQ(Run("--help").status, 0);
    // The version, libvips' and the module the command would load, found or not.
    Result version = Run("--version");
    EXPECT_EQ(version.status, 0);
    const std::string library = std::string("libvips ") + vips_version_string();
    // The slash after "module: " requires an absolute path. The libvips version is asked of the
    // library this test runs with, so no number has to be kept up to date here.
    EXPECT_EQ(version.output.rfind("tarnvik " TARNVIK_VERSION_TEXT "\n" + library + "\nmodule: /", 0), 0u) << version.output;
    EXPECT_NE(version.output.find("Tarnvik.so\n"), std::string::npos) << version.output;
    // A module that can't be loaded makes an ordinary run end with status 1, but --version still
    // succeeds and gives the reason in its module line.
    version = Run("--module '" + Path("none.so") + "' --version");
    EXPECT_EQ(version.status, 0);
    EXPECT_NE(version.output.find("module: none: cannot load the filter module " + Path("none.so")), std::string::npos)
        << version.output;
}

} // namespace
