// An output in its input's lossy format keeps what the input had: a JPEG its quality, judged
// by ImageMagick's own estimate of both files, a lossless WebP its losslessness; a quality the
// user names still wins, and --dry-run says which quality each file gets.
#include <stdlib.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "command/command_fixture.h"

namespace {

// The machine's own ImageMagick, also where a cross build's tests point ImageMagick's module
// folders at the target's.
const std::string kImageMagick = "env -u MAGICK_CODER_MODULE_PATH -u MAGICK_CODER_FILTER_PATH /usr/bin/";

class TarnvikQuality : public TarnvikHost {
protected:
    // ImageMagick's estimate of a JPEG's quality, or -1.
    int ImageMagickQuality(const std::string& path) const
    {
        const Result result = RunLine(kImageMagick + "identify-im6.q16 -format %Q '" + path + "' 2>&1");
        return result.status == 0 && !result.output.empty() ? atoi(result.output.c_str()) : -1;
    }
    // The quality --dry-run names for `input` into `output`, or -1.
    int DryRunQuality(const std::string& input, const std::string& output) const
    {
        const Result plan = Run("--dry-run '" + input + "' '" + output + "'");
        const size_t at = plan.output.find("(JPEG quality ");
        return at == std::string::npos ? -1 : atoi(plan.output.c_str() + at + 14);
    }
    // A photograph (ImageMagick's built-in rose, enlarged) as PPM, for the encoders below.
    std::string Photo() const
    {
        const std::string photo = Path("rose.ppm");
        EXPECT_EQ(RunLine(kImageMagick + "convert-im6.q16 rose: -resize 280x184 '" + photo + "'").status, 0);
        return photo;
    }
};

// JPEGs of libjpeg's tables at several qualities, from ImageMagick and from cjpeg, grey with one
// table, and tables of other makers' shapes (flat and sloped, as cameras write).
const struct {
    const char* name;
    const char* make;
} kJpegs[] = {
    {"im20.jpg", "IM/convert-im6.q16 PHOTO -quality 20 OUT"},
    {"im45.jpg", "IM/convert-im6.q16 PHOTO -quality 45 OUT"},
    {"im70.jpg", "IM/convert-im6.q16 PHOTO -quality 70 OUT"},
    {"im85.jpg", "IM/convert-im6.q16 PHOTO -quality 85 OUT"},
    {"im97.jpg", "IM/convert-im6.q16 PHOTO -quality 97 OUT"},
    {"cjpeg60-progressive.jpg", "cjpeg -quality 60 -progressive -outfile OUT PHOTO"},
    {"grey55.jpg", "IM/convert-im6.q16 PHOTO -colorspace gray -quality 55 OUT"},
    {"flat.jpg", "printf '%s\\n' $(yes 6 | head -128) > TABLES && cjpeg -qtables TABLES -qslots 0,1,1 -outfile OUT PHOTO"},
    {"sloped.jpg", "for i in $(seq 128); do echo $((3 + i % 8 * 3 + i / 8 % 8 * 2)); done > TABLES && "
                   "cjpeg -qtables TABLES -qslots 0,1,1 -outfile OUT PHOTO"},
};

class TarnvikQualityJpegs : public TarnvikQuality {
protected:
    // Makes every one of kJpegs; their names, quoted, for a command line.
    std::string MakeJpegs() const
    {
        const std::string photo = Photo();
        std::string names;
        for (const auto& jpeg : kJpegs) {
            std::string make = jpeg.make;
            for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
                     {"IM/", kImageMagick}, {"PHOTO", "'" + photo + "'"}, {"OUT", "'" + Path(jpeg.name) + "'"},
                     {"TABLES", "'" + Path("tables") + "'"}})
                for (size_t at = make.find(from); at != std::string::npos; at = make.find(from, at + to.size()))
                    make.replace(at, from.size(), to);
            EXPECT_EQ(RunLine(make).status, 0) << make;
            EXPECT_GT(ImageMagickQuality(Path(jpeg.name)), 0) << jpeg.name;
            names += " '" + Path(jpeg.name) + "'";
        }
        return names;
    }
};

TEST_F(TarnvikQualityJpegs, JpegToJpegKeepsTheInputsQualityAsImageMagickEstimatesIt)
{
    MakeJpegs();
    for (const auto& jpeg : kJpegs) {
        const std::string name = jpeg.name;
        const int input = ImageMagickQuality(Path(name));
        const Result run = Run("-q '" + Path(name) + "' '" + Path("out-" + name) + "'");
        ASSERT_EQ(run.status, 0) << run.output;
        EXPECT_NEAR(ImageMagickQuality(Path("out-" + name)), input, 2) << name;
        EXPECT_NEAR(DryRunQuality(Path(name), Path("x.jpg")), input, 2) << name;
    }
    // A quality the output's name gives wins.
    ASSERT_EQ(Run("-q '" + Path("im85.jpg") + "' '" + Path("asked.jpg[Q=40]") + "'").status, 0);
    EXPECT_EQ(ImageMagickQuality(Path("asked.jpg")), 40);
    const Result asked = Run("--dry-run '" + Path("im85.jpg") + "' '" + Path("x.jpg[Q=40]") + "'");
    EXPECT_NE(asked.output.find("(JPEG quality as the output's name asks)"), std::string::npos) << asked.output;
    // Another format in: libvips' default, said as such.
    const std::string png = WriteRgb("in.png", 20, 10, 3, 4);
    const Result fromPng = Run("--dry-run '" + png + "' '" + Path("x.jpg") + "'");
    EXPECT_NE(fromPng.output.find("(JPEG quality 75, libvips' default)"), std::string::npos) << fromPng.output;
}

// A batch's workers keep each file's quality too, and --format's quality wins.
TEST_F(TarnvikQualityJpegs, ABatchKeepsEachFilesQualityUnlessTheFormatNamesOne)
{
    const std::string inputs = MakeJpegs();
    const Result batch = Run("-q" + inputs + " --out-dir '" + Path("batch") + "'");
    ASSERT_EQ(batch.status, 0) << batch.output;
    for (const auto& jpeg : kJpegs)
        EXPECT_NEAR(ImageMagickQuality(Path(std::string("batch/") + jpeg.name)), ImageMagickQuality(Path(jpeg.name)), 2)
            << jpeg.name;
    const Result formatted = Run("-q" + inputs + " --out-dir '" + Path("formatted") + "' --format 'jpg[Q=40,strip]'");
    ASSERT_EQ(formatted.status, 0) << formatted.output;
    for (const auto& jpeg : kJpegs)
        EXPECT_EQ(ImageMagickQuality(Path(std::string("formatted/") + jpeg.name)), 40) << jpeg.name;
}

TEST_F(TarnvikQuality, LosslessWebpStaysLosslessAndLossyStaysLossy)
{
    Save(RandomImage(24, 16, 3, VIPS_FORMAT_UCHAR, VIPS_INTERPRETATION_sRGB, 7), Path("lossless.webp[lossless]"));
    Save(RandomImage(24, 16, 3, VIPS_FORMAT_UCHAR, VIPS_INTERPRETATION_sRGB, 8), Path("lossy.webp[Q=80]"));
    const auto lossless = [&](const std::string& name) { return ReadFile(Path(name)).find("VP8L") != std::string::npos; };
    ASSERT_TRUE(lossless("lossless.webp"));
    ASSERT_FALSE(lossless("lossy.webp"));
    ASSERT_EQ(Run("-q '" + Path("lossless.webp") + "' '" + Path("out-lossless.webp") + "'").status, 0);
    ASSERT_EQ(Run("-q '" + Path("lossy.webp") + "' '" + Path("out-lossy.webp") + "'").status, 0);
    EXPECT_TRUE(lossless("out-lossless.webp"));
    EXPECT_FALSE(lossless("out-lossy.webp"));
    // Lossless, the pixels are the filter's exactly.
    ExpectRecoloured(Decode(Path("lossless.webp")), Decode(Path("out-lossless.webp")), "lossless WebP");
    ASSERT_EQ(Run("-q '" + Path("lossless.webp") + "' '" + Path("asked.webp[Q=50]") + "'").status, 0);
    EXPECT_FALSE(lossless("asked.webp"));
    const Result plan = Run("--dry-run '" + Path("lossless.webp") + "' --out-dir '" + Path("d") + "'");
    EXPECT_NE(plan.output.find("(WebP lossless, as the input)"), std::string::npos) << plan.output;
}

} // namespace
