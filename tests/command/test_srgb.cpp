// --srgb: images in other colour spaces converted from their profile to sRGB before the filter
// and written tagged sRGB; without it, their own values recoloured and their profile kept.
#include <string>

#include "command/command_fixture.h"

namespace {

// These two profiles are read from absolute paths outside the test folder, so on a machine without
// them the conversion in Tagged fails and reports it. "p3", "cmyk" and "srgb", used further down,
// are names of profiles built into libvips and need no file.
const char kAdobeRgb[] = "/usr/share/color/icc/colord/AdobeRGB1998.icc";
const char kProPhoto[] = "/usr/share/color/icc/colord/ProPhotoRGB.icc";

// libvips' sRGB profile, which a converted output carries.
std::string SrgbProfile()
{
    VipsBlob* blob = nullptr;
    EXPECT_EQ(vips_profile_load("srgb", &blob, nullptr), 0);
    size_t size = 0;
    const void* data = vips_blob_get(blob, &size);
    // `data` points into the blob, so the bytes are copied out before its reference is dropped.
    std::string bytes(static_cast<const char*>(data), size);
    vips_area_unref(VIPS_AREA(blob));
    return bytes;
}

class TarnvikSrgb : public TarnvikHost {
protected:
    // Random colours taken as sRGB and converted into `profile` (a file or one of libvips' own),
    // tagged with it, as a camera or an editor writes them; `profile` empty: untagged.
    std::string Tagged(const std::string& name, const std::string& profile, int bands, VipsBandFormat format,
                       VipsInterpretation kind = VIPS_INTERPRETATION_sRGB)
    {
        // The source has 8 bits whatever `format` says: `format` only picks the depth of the
        // conversion below. `bands` counts the source's bands too, which is why the CMYK case asks
        // for 3 and still ends up as CMYK.
        VipsImage* image = RandomImage(96, 64, bands, VIPS_FORMAT_UCHAR, VIPS_INTERPRETATION_sRGB, 77);
        if (!profile.empty()) {
            VipsImage* converted = nullptr;
            EXPECT_EQ(vips_icc_transform(image, &converted, profile.c_str(), "input_profile", "srgb", "depth",
                                         format == VIPS_FORMAT_USHORT ? 16 : 8, nullptr),
                      0)
                << vips_error_buffer();
            g_object_unref(image);
            image = converted;
        }
        // Makes sure the CMYK case really holds CMYK pixels, since otherwise it would pass as one
        // more RGB image.
        if (kind == VIPS_INTERPRETATION_CMYK)
            EXPECT_EQ(image->Type, VIPS_INTERPRETATION_CMYK);
        Save(image, Path(name));
        return Path(name);
    }

    // The input as libvips converts it to sRGB from its embedded profile, decoded.
    Decoded InSrgb(const std::string& path)
    {
        VipsImage* in = vips_image_new_from_file(path.c_str(), nullptr);
        VipsImage* converted = nullptr;
        // No depth is given, so libvips' default of 8 bits applies and the expected copy has 8
        // bits even for a 16-bit input.
        EXPECT_EQ(vips_icc_transform(in, &converted, "srgb", "embedded", TRUE, nullptr), 0) << vips_error_buffer();
        // The counter gives each copy a name of its own within a test, and PNG keeps the converted
        // values exactly.
        const std::string copy = Path("expected-" + std::to_string(++copies) + ".png");
        Save(converted, copy);
        g_object_unref(in);
        return Decode(copy);
    }

    // Starts at 0 for each test, as GoogleTest builds a new fixture object for each; the first
    // copy is expected-1.png.
    int copies = 0;
};

TEST_F(TarnvikSrgb, ImagesInOtherColourSpacesAreConvertedThenRecolouredAndTaggedSrgb)
{
    const struct {
        std::string name, profile;
        int bands;
        VipsBandFormat format;
        VipsInterpretation kind;
        std::string profileName;  // in the note; empty: no conversion and no note
    } cases[] = {
        {"adobe.jpg", kAdobeRgb, 3, VIPS_FORMAT_UCHAR, VIPS_INTERPRETATION_sRGB, "Compatible with Adobe RGB (1998)"},
        {"p3-alpha.png", "p3", 4, VIPS_FORMAT_UCHAR, VIPS_INTERPRETATION_sRGB, "sP3C"},
        {"prophoto.tif", kProPhoto, 3, VIPS_FORMAT_UCHAR, VIPS_INTERPRETATION_sRGB, "ProPhoto RGB"},
        {"adobe-16bit.png", kAdobeRgb, 3, VIPS_FORMAT_USHORT, VIPS_INTERPRETATION_sRGB, "Compatible with Adobe RGB (1998)"},
        {"cmyk.jpg", "cmyk", 3, VIPS_FORMAT_UCHAR, VIPS_INTERPRETATION_CMYK, "Chemical proof"},
    };
    const std::string srgb = SrgbProfile();
    for (const auto& c : cases) {
        const std::string in = Tagged(c.name, c.profile, c.bands, c.format, c.kind);
        // Adding .png, as in out-adobe.jpg.png, keeps the output lossless whatever the input's
        // format, so its pixels can be compared.
        const std::string out = Path("out-" + c.name + ".png");
        const Result result = Run("--srgb " + in + " " + out);
        ASSERT_EQ(result.status, 0) << c.name << "\n" << result.output;
        EXPECT_NE(result.output.find("converted from " + c.profileName + " to sRGB (--srgb)"), std::string::npos)
            << c.name << "\n" << result.output;
        const Decoded recoloured = Decode(out);
        EXPECT_TRUE(recoloured.icc == srgb) << c.name << ": not tagged with libvips' sRGB profile";
        // The reference is libvips' own conversion of the input, so the colours match only if the
        // command converts first and recolours afterwards.
        ExpectRecoloured(InSrgb(in), recoloured, c.name);

        // The dry run's line is compared whole: it names the profile as the real run does, but
        // without the "(--srgb)" at the end.
        const Result dry = Run("--srgb --dry-run " + in + " " + out);
        EXPECT_EQ(dry.output, in + " -> " + out + " (converted from " + c.profileName + " to sRGB)\n") << c.name;
    }
}

TEST_F(TarnvikSrgb, UntaggedColourIsTakenAsSrgbAndGreyIsLeftAlone)
{
    const std::string srgb = SrgbProfile();
    const std::string colour = WriteRgb("untagged.png", 40, 30, 4, 9);
    Result result = Run("--srgb " + colour + " " + Path("colour-out.png"));
    ASSERT_EQ(result.status, 0) << result.output;
    EXPECT_EQ(result.output, "");  // nothing converted, nothing to say
    const Decoded colourOut = Decode(Path("colour-out.png"));
    EXPECT_TRUE(colourOut.icc == srgb) << "an untagged colour image is written tagged sRGB";
    // Compared with the file's own decoded values rather than with InSrgb, because no conversion
    // may have touched them.
    ExpectRecoloured(Decode(colour), colourOut, "untagged colour");
    EXPECT_EQ(Run("--srgb --dry-run " + colour + " " + Path("x.png")).output, colour + " -> " + Path("x.png") + "\n");

    // Tagged with the very profile the outputs get: its values are sRGB already.
    const std::string tagged = Tagged("tagged.png", "srgb", 3, VIPS_FORMAT_UCHAR);
    result = Run("--srgb " + tagged + " " + Path("tagged-out.png"));
    ASSERT_EQ(result.status, 0) << result.output;
    EXPECT_EQ(result.output, "");
    ExpectRecoloured(Decode(tagged), Decode(Path("tagged-out.png")), "tagged sRGB");

    const std::string grey = WriteRgb("grey.png", 40, 30, 1, 9);
    result = Run("--srgb " + grey + " " + Path("grey-out.png"));
    ASSERT_EQ(result.status, 0) << result.output;
    // A profile for RGB data does not describe a one-band image, so this output must carry none,
    // unlike the two colour outputs above.
    const Decoded greyOut = Decode(Path("grey-out.png"));
    EXPECT_TRUE(greyOut.icc.empty()) << "grey keeps what it had";
    ExpectRecoloured(Decode(grey), greyOut, "grey");
}

TEST_F(TarnvikSrgb, WithoutItTheFilesOwnValuesAreRecolouredAndItsProfileKept)
{
    // The same kind of input as the first conversion case, so the missing option is what makes the
    // difference: the expected colours come from the unconverted values.
    const std::string in = Tagged("adobe.png", kAdobeRgb, 3, VIPS_FORMAT_UCHAR);
    const Result result = Run(in + " " + Path("out.png"));
    ASSERT_EQ(result.status, 0) << result.output;
    const Decoded input = Decode(in), output = Decode(Path("out.png"));
    EXPECT_TRUE(output.icc == input.icc);
    ExpectRecoloured(input, output, "Adobe RGB without --srgb");
}

TEST_F(TarnvikSrgb, ABatchsWorkersConvertToo)
{
    const std::string folder = Path("in");
    // The folder has to exist before Tagged saves into it.
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    Tagged("in/a.png", "p3", 3, VIPS_FORMAT_UCHAR);
    Tagged("in/b.png", kAdobeRgb, 3, VIPS_FORMAT_UCHAR);
    // Two files with different profiles for two jobs, so that a worker using the other file's
    // profile would show in the pixels.
    const Result result = Run("--srgb --jobs 2 " + folder + " --out-dir " + Path("out"));
    ASSERT_EQ(result.status, 0) << result.output;
    for (const char* name : {"a.png", "b.png"})
        ExpectRecoloured(InSrgb(Path(std::string("in/") + name)), Decode(Path(std::string("out/") + name)), name);
}

} // namespace
