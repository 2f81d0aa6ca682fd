// The filter module `tarnvik` inside ImageMagick's convert and mogrify, found in the build's
// filter folder through MAGICK_CODER_FILTER_PATH as a user install is: every kind of file gives
// the command's pixels, and what it refuses fails the whole command with nothing written.
#include <stdlib.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <vips/vips.h>

#include "logged_command.h"
#include "vips_test_images.h"

namespace {

class ImageMagickFilter : public ::testing::Test {
protected:
    std::string dir;

    static void SetUpTestSuite() { ASSERT_EQ(VIPS_INIT("imagemagick_filter_tests"), 0); }

    void SetUp() override
    {
        dir = std::string(TARNVIK_MAGICK_TEST_DIR) + "/" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name();
        ASSERT_EQ(system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "'").c_str()), 0);
    }

    std::string Path(const std::string& name) const { return dir + "/" + name; }

    // An ImageMagick program run in the test's folder with the build's filters (or `filters`).
    CommandRun Magick(const char* program, const std::string& arguments, const std::string& environment = "",
                      const std::string& filters = TARNVIK_MAGICK_FILTERS) const
    {
        return RunLogged("cd '" + dir + "' && env -u TARNVIK_MODULE MAGICK_CODER_FILTER_PATH='" + filters + "' " +
                             environment + " '" + program + "' " + arguments,
                         Path("magick.log"));
    }
    CommandRun Convert(const std::string& arguments, const std::string& environment = "") const
    {
        return Magick(TARNVIK_CONVERT, arguments, environment);
    }

    // The command's own output for `in`, the reference every host is held to.
    void Command(const std::string& in, const std::string& out) const
    {
        const CommandRun run = RunLogged("env -u TARNVIK_MODULE '" TARNVIK_COMMAND "' -q '" + in + "' '" + out + "'",
                                         Path("command.log"));
        ASSERT_EQ(run.status, 0) << run.output;
    }

    bool Exists(const std::string& name) const { return system(("test -e '" + Path(name) + "'").c_str()) == 0; }
};

void ExpectSamePixels(const Decoded& expected, const Decoded& actual, const std::string& what)
{
    ASSERT_EQ(actual.width, expected.width) << what;
    ASSERT_EQ(actual.height, expected.height) << what;
    ASSERT_EQ(actual.bands, expected.bands) << what;
    ASSERT_EQ(actual.pixels.size(), expected.pixels.size()) << what;
    for (size_t i = 0; i < expected.pixels.size(); ++i)
        ASSERT_EQ(int(actual.pixels[i]), int(expected.pixels[i]))
            << what << ": sample " << i % expected.bands << " of pixel " << i / expected.bands;
}

// A file's samples as 16-bit values, as libvips reads a 16-bit PNG.
std::vector<uint16_t> Samples16(const std::string& path, int& bands)
{
    VipsImage* image = vips_image_new_from_file(path.c_str(), nullptr);
    EXPECT_NE(image, nullptr) << path << ": " << vips_error_buffer();
    if (image == nullptr)
        return {};
    EXPECT_EQ(image->BandFmt, VIPS_FORMAT_USHORT) << path;
    bands = image->Bands;
    size_t size;
    void* memory = vips_image_write_to_memory(image, &size);
    std::vector<uint16_t> samples(static_cast<uint16_t*>(memory), static_cast<uint16_t*>(memory) + size / 2);
    g_free(memory);
    g_object_unref(image);
    return samples;
}

// Random 16-bit RGB with every third pixel grey at a level no 8-bit value gives (its low byte is
// not its high byte), so that keeping such pixels bit for bit shows.
VipsImage* SixteenBitImage(int width, int height)
{
    std::vector<uint16_t> samples = RandomSamples<uint16_t>(size_t(width) * height * 3, 11);
    for (size_t p = 0; p < samples.size() / 3; p += 3) {
        const uint16_t level = uint16_t((samples[3 * p] & 0xff00) | ((samples[3 * p] >> 8) ^ 0x5a));
        samples[3 * p] = samples[3 * p + 1] = samples[3 * p + 2] = level;
    }
    VipsImage* image = vips_image_new_from_memory_copy(samples.data(), samples.size() * 2, width, height, 3,
                                                       VIPS_FORMAT_USHORT);
    image->Type = VIPS_INTERPRETATION_RGB16;
    return image;
}

// Three frames of random colours, some pixels transparent, as one GIF.
void SaveThreeFrameGif(const std::string& path)
{
    VipsImage* frames = RandomImage(53, 3 * 37, 4, VIPS_FORMAT_UCHAR, VIPS_INTERPRETATION_sRGB, 21);
    vips_image_set_int(frames, VIPS_META_PAGE_HEIGHT, 37);
    const int delays[] = {100, 200, 300};
    vips_image_set_array_int(frames, "delay", delays, 3);
    Save(frames, path);
}

// Every kind of file through `convert IN -process tarnvik OUT`: the pixels the command makes of
// the same file, alpha kept, grey still grey.
TEST_F(ImageMagickFilter, ConvertGivesTheCommandsPixels)
{
    Save(RandomImage(211, 97, 4, VIPS_FORMAT_UCHAR, VIPS_INTERPRETATION_sRGB, 1), Path("rgba.png"));
    Save(RandomImage(203, 89, 3, VIPS_FORMAT_UCHAR, VIPS_INTERPRETATION_sRGB, 2), Path("photo.jpg"));
    Save(RandomImage(97, 61, 1, VIPS_FORMAT_UCHAR, VIPS_INTERPRETATION_B_W, 3), Path("grey.png"));
    Save(RandomImage(97, 61, 2, VIPS_FORMAT_UCHAR, VIPS_INTERPRETATION_B_W, 4), Path("grey-alpha.png"));
    Save(SixteenBitImage(131, 71), Path("deep.png"));
    // And the small awkward files of the command's own tests: an odd width with alpha, 2- and
    // 4-bit grey (one interlaced), a transparent colour.
    for (const char* fixture : {"odd-width-alpha.png", "corpus/grey2.png", "corpus/grey4.png",
                                "corpus/grey4-interlaced.png", "corpus/rgb-trns.png"})
        ASSERT_EQ(system(("cp '" TARNVIK_FIXTURES "/" + std::string(fixture) + "' '" + dir + "'").c_str()), 0);
    for (const char* in : {"rgba.png", "photo.jpg", "grey.png", "grey-alpha.png", "deep.png", "odd-width-alpha.png",
                           "grey2.png", "grey4.png", "grey4-interlaced.png", "rgb-trns.png"}) {
        SCOPED_TRACE(in);
        const std::string name = in;
        const CommandRun run = Convert("'" + name + "' -process tarnvik 'magick-" + name + ".png'");
        ASSERT_EQ(run.status, 0) << run.output;
        // The intake table has notes for 16-bit files only, among these.
        EXPECT_EQ(run.output.find("@ warning/") == std::string::npos, name != "deep.png") << run.output;
        Command(Path(name), Path("command-" + name + ".png"));
        ExpectSamePixels(Decode(Path("command-" + name + ".png")), Decode(Path("magick-" + name + ".png"), true), name);
    }
}

// A 16-bit file: the filter's colours come out as 16-bit values of its bytes, and what the filter
// keeps (greys) keeps its own 16-bit values.
TEST_F(ImageMagickFilter, SixteenBitSamplesTheFilterKeepsStayBitForBit)
{
    Save(SixteenBitImage(131, 71), Path("deep.png"));
    const CommandRun run = Convert("deep.png -process tarnvik out.png");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("convert-im6.q16: 16-bit RGB image converted to 8-bit sRGB for the filter `deep.png'"),
              std::string::npos)
        << run.output;
    Command(Path("deep.png"), Path("command.png"));
    const Decoded command = Decode(Path("command.png"));
    int inBands = 0, outBands = 0;
    const std::vector<uint16_t> in = Samples16(Path("deep.png"), inBands), out = Samples16(Path("out.png"), outBands);
    ASSERT_EQ(inBands, 3);
    ASSERT_EQ(outBands, 3);
    ASSERT_EQ(out.size(), in.size());
    ASSERT_EQ(command.pixels.size(), in.size());
    size_t kept = 0;
    for (size_t p = 0; p < in.size() / 3; ++p) {
        const uint8_t* made = &command.pixels[3 * p];
        const bool unchanged = made[0] == in[3 * p] >> 8 && made[1] == in[3 * p + 1] >> 8 && made[2] == in[3 * p + 2] >> 8;
        kept += unchanged;
        for (int c = 0; c < 3; ++c)
            ASSERT_EQ(out[3 * p + c], unchanged ? in[3 * p + c] : 257 * made[c]) << "sample " << c << " of pixel " << p;
    }
    EXPECT_GT(kept, in.size() / 12) << "the greys were not kept";
}

// Animated GIFs, one with a first frame smaller than its screen: every frame recoloured through
// its palette, which the GIF writer then keeps, so the frames are exactly the command's (written
// as TIFF pages, which quantise nothing).
TEST_F(ImageMagickFilter, EveryFrameOfAGifKeepsItsPalette)
{
    SaveThreeFrameGif(Path("anim.gif"));
    ASSERT_EQ(system(("cp '" TARNVIK_FIXTURES "/corpus/offset-frame.gif' '" + dir + "'").c_str()), 0);
    for (const char* in : {"anim.gif", "offset-frame.gif"}) {
        SCOPED_TRACE(in);
        const std::string name = in;
        const CommandRun run = Convert(name + " -process tarnvik out-" + name);
        ASSERT_EQ(run.status, 0) << run.output;
        Command(Path(name), Path("command-" + name + ".tif"));
        const Decoded magick = Decode(Path("out-" + name), false, true),
                      command = Decode(Path("command-" + name + ".tif"), false, true),
                      original = Decode(Path(name), false, true);
        EXPECT_EQ(magick.pages, original.pages);
        EXPECT_EQ(magick.delays, original.delays);
        ExpectSamePixels(command, magick, "the frames");
    }
    EXPECT_EQ(Decode(Path("out-anim.gif"), false, true).pages, 3);
}

// mogrify: PNGs in place, and JPEGs written beside as PNG (-format), each the command's pixels.
TEST_F(ImageMagickFilter, MogrifyRecoloursEveryFile)
{
    Save(RandomImage(71, 43, 4, VIPS_FORMAT_UCHAR, VIPS_INTERPRETATION_sRGB, 5), Path("a.png"));
    Save(RandomImage(67, 41, 1, VIPS_FORMAT_UCHAR, VIPS_INTERPRETATION_B_W, 6), Path("b.png"));
    Save(RandomImage(73, 47, 3, VIPS_FORMAT_UCHAR, VIPS_INTERPRETATION_sRGB, 7), Path("c.jpg"));
    Save(RandomImage(61, 37, 3, VIPS_FORMAT_UCHAR, VIPS_INTERPRETATION_sRGB, 8), Path("d.jpg"));
    for (const char* name : {"a.png", "b.png", "c.jpg", "d.jpg"})
        Command(Path(name), Path(std::string("command-") + name + ".png"));
    CommandRun run = Magick(TARNVIK_MOGRIFY, "-process tarnvik *.png");
    ASSERT_EQ(run.status, 0) << run.output;
    run = Magick(TARNVIK_MOGRIFY, "-format png -process tarnvik *.jpg");
    ASSERT_EQ(run.status, 0) << run.output;
    for (const auto& [made, from] : {std::pair<const char*, const char*>{"a.png", "a.png"}, {"b.png", "b.png"},
                                     {"c.png", "c.jpg"}, {"d.png", "d.jpg"}}) {
        SCOPED_TRACE(made);
        ExpectSamePixels(Decode(Path(std::string("command-") + from + ".png")), Decode(Path(made)), made);
    }
}

// What the filter refuses fails with ImageMagick's own error line, naming the reason, a non-zero
// status, and no output at all, also when only a later image of the list is wrong.
TEST_F(ImageMagickFilter, RefusalsFailTheCommandAndWriteNothing)
{
    Save(RandomImage(31, 23, 3, VIPS_FORMAT_UCHAR, VIPS_INTERPRETATION_sRGB, 9), Path("in.png"));
    ASSERT_EQ(Convert("in.png -colorspace CMYK cmyk.jpg").status, 0);
    ASSERT_EQ(system(("mkdir '" + Path("lonely") + "' && cp '" TARNVIK_MAGICK_FILTERS "/tarnvik.so' '" TARNVIK_MAGICK_FILTERS
                      "/tarnvik.la' '" + Path("lonely") + "'").c_str()),
              0);
    const std::string kRefused = "tarnvik takes sRGB or grey images, not ";
    const struct {
        const char* what;
        std::string arguments, environment, filters, reason;
    } cases[] = {
        {"a CMYK image", "in.png -colorspace CMYK -process tarnvik out.png", "", TARNVIK_MAGICK_FILTERS,
         kRefused + "CMYK (add -colorspace sRGB before -process tarnvik) `in.png'"},
        {"a CMYK JPEG file", "cmyk.jpg -process tarnvik out.png", "", TARNVIK_MAGICK_FILTERS, kRefused + "CMYK"},
        {"a Lab image", "in.png -colorspace Lab -process tarnvik out.png", "", TARNVIK_MAGICK_FILTERS, kRefused + "CIELab"},
        {"the second image of a list", "in.png cmyk.jpg -process tarnvik out.gif", "", TARNVIK_MAGICK_FILTERS,
         kRefused + "CMYK (add -colorspace sRGB before -process tarnvik) `cmyk.jpg'"},
        {"a module that does not load", "in.png -process tarnvik out.png", "TARNVIK_MODULE=" + Path("none.so"),
         TARNVIK_MAGICK_FILTERS, "tarnvik: cannot load the filter module " + Path("none.so")},
        {"no module beside the filter", "in.png -process tarnvik out.png", "", Path("lonely"),
         "tarnvik: no filter module at " + Path("lonely") + "/Tarnvik.so or "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const CommandRun run = Magick(TARNVIK_CONVERT, c.arguments, c.environment, c.filters);
        EXPECT_NE(run.status, 0) << run.output;
        EXPECT_NE(run.output.find("convert-im6.q16: " + c.reason), std::string::npos) << run.output;
        EXPECT_FALSE(Exists("out.png") || Exists("out.gif")) << run.output;
    }
    // mogrify stops at the file it refuses and leaves it, and the files after it, as they were;
    // the file before it is done.
    ASSERT_EQ(system(("cd '" + dir + "' && cp in.png 1.png && cp cmyk.jpg 2.jpg && cp in.png 3.png").c_str()), 0);
    Command(Path("in.png"), Path("command.png"));
    const CommandRun run = Magick(TARNVIK_MOGRIFY, "-process tarnvik 1.png 2.jpg 3.png");
    EXPECT_NE(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("mogrify-im6.q16: " + kRefused + "CMYK"), std::string::npos) << run.output;
    ExpectSamePixels(Decode(Path("command.png")), Decode(Path("1.png")), "the file before");
    EXPECT_EQ(system(("cd '" + dir + "' && cmp -s cmyk.jpg 2.jpg && cmp -s in.png 3.png").c_str()), 0);
}

// A `:`-separated MAGICK_CODER_FILTER_PATH keeps ImageMagick's own filters beside this one.
TEST_F(ImageMagickFilter, AFilterPathListKeepsTheBuiltInFilters)
{
    Save(RandomImage(31, 23, 3, VIPS_FORMAT_UCHAR, VIPS_INTERPRETATION_sRGB, 10), Path("in.png"));
    const CommandRun run =
        Magick(TARNVIK_CONVERT, "in.png -process tarnvik -process analyze -format '%[filter:saturation:mean]' info:",
               "", std::string(TARNVIK_MAGICK_FILTERS) + ":" + TARNVIK_MAGICK_SYSTEM_FILTERS);
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_GT(atof(run.output.c_str()), 0.0) << run.output;
    EXPECT_EQ(run.output.find("unable"), std::string::npos) << run.output;
}

} // namespace
