// The command and the formats of the installed libvips: every page and frame, what an output
// format cannot hold, every saver, loaders opened only on trust, and EXIF thumbnails.
#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include <string>

#include <gtest/gtest.h>
#include <libexif/exif-data.h>

#include "command/command_fixture.h"

namespace {

// A suite of its own: each file's fixture is its own class to GoogleTest.
class TarnvikFormats : public TarnvikHost {};

std::string Quoted(const std::string& path) { return "'" + path + "'"; }

const int kFrames = 3, kFrameHeight = 8;

// A tall image of random frames, with a page height, frame delays and a loop count.
VipsImage* Animation(int bands, uint32_t seed)
{
    VipsImage* image = RandomImage(13, kFrames * kFrameHeight, bands, VIPS_FORMAT_UCHAR, VIPS_INTERPRETATION_sRGB, seed);
    vips_image_set_int(image, VIPS_META_PAGE_HEIGHT, kFrameHeight);
    const int delays[kFrames] = {40, 120, 250};
    vips_image_set_array_int(image, "delay", delays, kFrames);
    vips_image_set_int(image, "loop", 3);
    return image;
}

// The first frame of a decoded animation.
Decoded FirstFrame(Decoded all)
{
    all.height = all.height / all.pages;
    all.pixels.resize(size_t(all.width) * all.height * all.bands);
    all.pages = 1;
    return all;
}

TEST_F(TarnvikFormats, EveryPageAndFrameIsRecolouredWhereTheFormatHoldsThem)
{
    Save(Animation(4, 1), Path("anim.gif"));
    Save(Animation(4, 2), Path("anim.webp[lossless]"));
    Save(Animation(3, 3), Path("pages.tif"));
    const struct {
        const char* input;
        const char* output;
        int pages;
        bool exact, timing;  // exact: lossless both ways; timing: delays and loop count kept
    } cases[] = {
        {"anim.gif", "out.gif", kFrames, false, true},  // GIF quantises the new colours again
        {"anim.webp", "out.webp[lossless]", kFrames, true, true},
        {"anim.gif", "out.webp[lossless]", kFrames, true, true},
        {"pages.tif", "out.tif", kFrames, true, false},
        {"anim.webp", "first.png", 1, true, false},
        {"pages.tif", "first.jpg", 1, false, false},
    };
    for (const auto& c : cases) {
        const std::string what = std::string(c.input) + " to " + c.output;
        const Result result = Run(Quoted(Path(c.input)) + " " + Quoted(Path(c.output)));
        ASSERT_EQ(result.status, 0) << what << ": " << result.output;
        char* file = vips_filename_get_filename(Path(c.output).c_str());
        const std::string output = file;
        g_free(file);
        const Decoded in = Decode(Path(c.input), false, true);
        const Decoded out = Decode(output, false, c.pages > 1);
        EXPECT_EQ(out.pages, c.pages) << what;
        EXPECT_EQ(out.height, c.pages * kFrameHeight) << what;
        if (c.exact)
            ExpectRecoloured(c.pages > 1 ? in : FirstFrame(in), out, what);
        if (c.timing) {
            EXPECT_EQ(out.delays, (std::vector<int>{40, 120, 250})) << what;
            EXPECT_EQ(out.loop, 3) << what;
        }
        const bool noted = result.output.find("3 pages or frames: only the first is written") != std::string::npos;
        EXPECT_EQ(noted, c.pages == 1) << what << ": " << result.output;
    }
}

// libvips' loader options after the name, as `vips copy` takes them (TarnvikTrouble checks that a
// file of that very name is still that file).
TEST_F(TarnvikFormats, LoaderOptionsPickPagesShrinkAndRotate)
{
    Save(Animation(3, 3), Path("pages.tif"));
    const Decoded pages = Decode(Path("pages.tif"), false, true);
    Decoded second = FirstFrame(pages);
    std::copy(pages.pixels.begin() + ptrdiff_t(second.pixels.size()), pages.pixels.begin() + ptrdiff_t(2 * second.pixels.size()),
              second.pixels.begin());
    VipsImage* turned = RandomImage(40, 20, 3, VIPS_FORMAT_UCHAR, VIPS_INTERPRETATION_sRGB, 4);
    vips_image_set_int(turned, VIPS_META_ORIENTATION, 6);
    Save(turned, Path("turned.jpg"));

    Result result = Run(Quoted(Path("pages.tif") + "[page=1]") + " " + Quoted(Path("second.png")));
    ASSERT_EQ(result.status, 0) << result.output;
    ExpectRecoloured(second, Decode(Path("second.png")), "[page=1]");
    EXPECT_EQ(result.output, "");  // one page read: no note of pages left out

    result = Run(Quoted(Path("pages.tif") + "[page=1,n=-1]") + " " + Quoted(Path("last.tif")));
    ASSERT_EQ(result.status, 0) << result.output;
    EXPECT_EQ(Decode(Path("last.tif"), false, true).pages, kFrames - 1);

    result = Run(Quoted(Path("turned.jpg") + "[shrink=2]") + " " + Quoted(Path("half.png")));
    ASSERT_EQ(result.status, 0) << result.output;
    EXPECT_EQ(Decode(Path("half.png")).width, 20);
    result = Run(Quoted(Path("turned.jpg") + "[autorotate=true]") + " " + Quoted(Path("upright.png")));
    ASSERT_EQ(result.status, 0) << result.output;
    EXPECT_EQ(Decode(Path("upright.png")).width, 20);
    EXPECT_EQ(Decode(Path("upright.png")).height, 40);

    result = Run(Quoted(Path("pages.tif") + "[page=9]") + " " + Quoted(Path("none.png")));
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.output.find(Path("pages.tif") + "[page=9]: "), std::string::npos) << result.output;

    // With --out-dir the output is named after the file, not its options.
    result = Run(Quoted(Path("pages.tif") + "[page=1]") + " --out-dir " + Quoted(Path("dir")) + " --format png");
    ASSERT_EQ(result.status, 0) << result.output;
    ExpectRecoloured(second, Decode(Path("dir/pages.png")), "--out-dir [page=1]");
}

// A TIFF whose pages differ in size: a format of one page gets page 0 with the usual note; a
// format of pages cannot hold them, and says why.
TEST_F(TarnvikFormats, PagesOfDifferentSizes)
{
    Save(RandomImage(12, 9, 3, VIPS_FORMAT_UCHAR, VIPS_INTERPRETATION_sRGB, 6), Path("p0.tif"));
    Save(RandomImage(7, 5, 3, VIPS_FORMAT_UCHAR, VIPS_INTERPRETATION_sRGB, 7), Path("p1.tif"));
    ASSERT_EQ(system(("tiffcp '" + Path("p0.tif") + "' '" + Path("p1.tif") + "' '" + Path("uneven.tif") + "'").c_str()), 0);

    Result result = Run(Quoted(Path("uneven.tif")) + " " + Quoted(Path("first.png")));
    ASSERT_EQ(result.status, 0) << result.output;
    ExpectRecoloured(Decode(Path("p0.tif")), Decode(Path("first.png")), "page 0");
    EXPECT_NE(result.output.find(Path("uneven.tif") + ": 2 pages or frames: only the first is written, as PNG holds one"),
              std::string::npos) << result.output;

    result = Run(Quoted(Path("uneven.tif")) + " " + Quoted(Path("all.tif")));
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.output.find(Path("uneven.tif") + ": its 2 pages differ in size, and one TIFF file holds pages of one size"),
              std::string::npos) << result.output;
    EXPECT_FALSE(Exists(Path("all.tif")));

    result = Run(Quoted(Path("uneven.tif") + "[page=1]") + " " + Quoted(Path("second.tif")));
    ASSERT_EQ(result.status, 0) << result.output;
    ExpectRecoloured(Decode(Path("p1.tif")), Decode(Path("second.tif")), "page 1");
}

// A TIFF of more pages than one loader takes (each reads a run of pages, shown the file as if
// its run began it), in each byte order and in BigTIFF: every page in order, with the last run
// shorter than the others; a page unlike the first fails the file with its number, whether it
// begins a run or lies inside one; pages of other sizes are as with few pages.
TEST_F(TarnvikFormats, EveryPageOfATiffOfManyPages)
{
    const int pages = 70, height = 4;
    VipsImage* tall = RandomImage(5, pages * height, 3, VIPS_FORMAT_UCHAR, VIPS_INTERPRETATION_sRGB, 17);
    vips_image_set_int(tall, VIPS_META_PAGE_HEIGHT, height);
    Save(tall, Path("pages.tif"));
    const Decoded in = Decode(Path("pages.tif"), false, true);
    ASSERT_EQ(in.pages, pages);
    ASSERT_EQ(system(("tiffcp -B '" + Path("pages.tif") + "' '" + Path("big-endian.tif") + "' && tiffcp -8 '" +
                      Path("pages.tif") + "' '" + Path("bigtiff.tif") + "'").c_str()), 0);
    for (const char* name : {"pages.tif", "big-endian.tif", "bigtiff.tif"}) {
        const Result result = Run(Quoted(Path(name)) + " " + Quoted(Path("all.tif")));
        ASSERT_EQ(result.status, 0) << name << ": " << result.output;
        const Decoded out = Decode(Path("all.tif"), false, true);
        EXPECT_EQ(out.pages, pages) << name;
        ExpectRecoloured(in, out, name);
    }

    // Pages 0-39 and 41-69 alike, page 40 grey; and the same with the grey page at 64, where a run
    // begins.
    Save(RandomImage(5, height, 1, VIPS_FORMAT_UCHAR, VIPS_INTERPRETATION_B_W, 18), Path("grey.tif"));
    const auto pagesOf = [&](int first, int count) {  // tiffcp's list of pages to copy
        std::string list = "'" + Path("pages.tif");
        for (int page = first; page < first + count; ++page)
            list += "," + std::to_string(page);
        return list + "' ";
    };
    const struct {
        int grey;
        const char* message;
    } unlike[] = {{40, "page 40 differs from page 32"}, {64, "page 64 differs from page 0"}};
    for (const auto& c : unlike) {
        ASSERT_EQ(system(("tiffcp " + pagesOf(0, c.grey) + "'" + Path("grey.tif") + "' " + pagesOf(c.grey + 1, pages - c.grey - 1) +
                          "'" + Path("mixed.tif") + "'").c_str()), 0);
        const Result result = Run(Quoted(Path("mixed.tif")) + " " + Quoted(Path("mixed-out.tif")));
        EXPECT_EQ(result.status, 1) << c.grey;
        EXPECT_NE(result.output.find(Path("mixed.tif") + ": tiff2vips: " + c.message), std::string::npos)
            << result.output;
        EXPECT_FALSE(Exists(Path("mixed-out.tif"))) << c.grey;
        remove(Path("mixed.tif").c_str());
    }

    Save(RandomImage(7, 3, 3, VIPS_FORMAT_UCHAR, VIPS_INTERPRETATION_sRGB, 19), Path("small.tif"));
    ASSERT_EQ(system(("tiffcp " + pagesOf(0, pages - 1) + "'" + Path("small.tif") + "' '" + Path("uneven.tif") + "'").c_str()), 0);
    Result result = Run(Quoted(Path("uneven.tif")) + " " + Quoted(Path("first.png")));
    ASSERT_EQ(result.status, 0) << result.output;
    EXPECT_NE(result.output.find(Path("uneven.tif") + ": 70 pages or frames: only the first is written"), std::string::npos)
        << result.output;
    ExpectRecoloured(FirstFrame(in), Decode(Path("first.png")), "page 0 of pages of two sizes");
    result = Run(Quoted(Path("uneven.tif")) + " " + Quoted(Path("uneven-out.tif")));
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.output.find(Path("uneven.tif") + ": its 70 pages differ in size"), std::string::npos) << result.output;
}

// An output of one page reads only the input's first: a later page that libvips could not read
// with it as one image (grey after RGB; a page cut short, which would fail the file) is never
// opened, and the note still counts the pages. A format of pages reads them all, and fails.
TEST_F(TarnvikFormats, OneInputPageReadForAnOutputOfOne)
{
    Save(RandomImage(12, 9, 3, VIPS_FORMAT_UCHAR, VIPS_INTERPRETATION_sRGB, 6), Path("rgb.tif"));
    Save(RandomImage(12, 9, 1, VIPS_FORMAT_UCHAR, VIPS_INTERPRETATION_B_W, 7), Path("grey.tif"));
    ASSERT_EQ(system(("tiffcp '" + Path("rgb.tif") + "' '" + Path("grey.tif") + "' '" + Path("mixed.tif") + "'").c_str()), 0);

    for (const char* output : {"first.png", "first.jpg"}) {
        const Result result = Run(Quoted(Path("mixed.tif")) + " " + Quoted(Path(output)));
        ASSERT_EQ(result.status, 0) << output << ": " << result.output;
        EXPECT_NE(result.output.find(Path("mixed.tif") + ": 2 pages or frames: only the first is written"),
                  std::string::npos) << result.output;
    }
    ExpectRecoloured(Decode(Path("rgb.tif")), Decode(Path("first.png")), "page 0");
    const Result all = Run(Quoted(Path("mixed.tif")) + " " + Quoted(Path("all.tif")));
    EXPECT_EQ(all.status, 1) << all.output;
    EXPECT_FALSE(Exists(Path("all.tif")));
}

TEST_F(TarnvikFormats, WhatTheOutputFormatCannotHoldIsNoted)
{
    WriteRgb("rgba.png", 6, 6, 4, 1);
    WriteRgb("grey-alpha.png", 6, 6, 2, 2);
    WriteRgb("rgb.png", 6, 6, 3, 3);
    const struct {
        const char* input;
        const char* output;
        const char* note;  // "" for none
    } cases[] = {
        {"rgba.png", "out.jpg", "rgba.png: alpha flattened onto black, as JPEG has none"},
        {"grey-alpha.png", "out.jpg", "alpha flattened onto black, as JPEG has none"},
        {"rgba.png", "out.ppm", "alpha flattened onto black, as PPM has none"},
        {"rgba.png", "out.webp", ""},
        {"rgba.png", "out.tif", ""},
        {"rgb.png", "out.jpg", ""},
    };
    for (const auto& c : cases) {
        const Result result = Run(Quoted(Path(c.input)) + " " + Quoted(Path(c.output)));
        ASSERT_EQ(result.status, 0) << c.input << " to " << c.output << ": " << result.output;
        if (*c.note) {
            EXPECT_NE(result.output.find(c.note), std::string::npos) << c.output << ": " << result.output;
            EXPECT_EQ(std::count(result.output.begin(), result.output.end(), '\n'), 1) << result.output;
        } else {
            EXPECT_EQ(result.output, "") << c.input << " to " << c.output;
        }
    }
    // The flattening is libvips' own: a pixel of no opacity turns black.
    const unsigned char clear[4] = {200, 100, 50, 0};
    Save(vips_image_new_from_memory_copy(clear, 4, 1, 1, 4, VIPS_FORMAT_UCHAR), Path("clear.png"));
    ASSERT_EQ(Run(Quoted(Path("clear.png")) + " " + Quoted(Path("clear.ppm"))).status, 0);
    EXPECT_EQ(Decode(Path("clear.ppm")).pixels, (std::vector<uint8_t>{0, 0, 0}));
}

TEST_F(TarnvikFormats, EverySaverWritesAndUntrustedLoadersOpenOnlyWhenAsked)
{
    const std::string in = WriteRgb("in.png", 10, 6, 3, 4);
    // Written through savers libvips marks untrusted (ImageMagick's BMP, JPEG XL): our own pixels.
    for (const char* output : {"out.bmp", "out.jxl[lossless]"}) {
        const Result result = Run(Quoted(in) + " " + Quoted(Path(output)));
        EXPECT_EQ(result.status, 0) << output << ": " << result.output;
    }
    EXPECT_EQ(ReadFile(Path("out.bmp")).compare(0, 2, "BM"), 0);
    ExpectRecoloured(Decode(in), Decode(Path("out.bmp")), "BMP");
    ExpectRecoloured(Decode(in), Decode(Path("out.jxl")), "JPEG XL, lossless");

    // Read only when the user trusts the file.
    WriteFile(Path("picture.bmp"), OnePixelBmp());
    const std::string bmp = Quoted(Path("picture.bmp")) + " " + Quoted(Path("bmp.png"));
    const Result refused = Run(bmp);
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.output.find("--trust-input"), std::string::npos) << refused.output;
    EXPECT_FALSE(Exists(Path("bmp.png")));
    const Result trusted = Run("--trust-input " + bmp);
    ASSERT_EQ(trusted.status, 0) << trusted.output;
    ExpectRecoloured(Decode(Path("picture.bmp")), Decode(Path("bmp.png")), "trusted BMP");

    // What it reads and writes, as this libvips has it.
    const Result list = Run("--list-formats");
    EXPECT_EQ(list.status, 0);
    const auto line = [](const std::string& text, const std::string& start) {
        const size_t at = text.find("\n" + start);
        return at == std::string::npos ? std::string() : text.substr(at + 1, text.find('\n', at + 1) - at - 1);
    };
    const std::string listed = "\n" + list.output;
    EXPECT_NE(line(listed, "reads:").find(" .png"), std::string::npos) << list.output;
    EXPECT_EQ(line(listed, "reads:").find(" .svg"), std::string::npos) << list.output;
    EXPECT_NE(line(listed, "with --trust-input also:").find(" .svg"), std::string::npos) << list.output;
    EXPECT_NE(line(listed, "writes:").find(" .bmp"), std::string::npos) << list.output;
    // An extension both kinds of loader claim is on both lines, each naming its loaders: a Matlab
    // .mat is refused without --trust-input, libvips' matrix text is not.
    if (vips_type_find("VipsOperation", "matload") != 0 && vips_type_find("VipsOperation", "matrixload") != 0) {
        EXPECT_NE(line(listed, "reads:").find(" .mat (as matrixload)"), std::string::npos) << list.output;
        EXPECT_NE(line(listed, "with --trust-input also:").find(" .mat (as matload)"), std::string::npos)
            << list.output;
    }
    const Result trustedList = Run("--trust-input --list-formats");
    EXPECT_NE(line("\n" + trustedList.output, "reads:").find(" .svg"), std::string::npos) << trustedList.output;
    const Result help = Run("--help");
    EXPECT_EQ(help.output.find("every format"), std::string::npos) << help.output;
    EXPECT_NE(help.output.find("--list-formats"), std::string::npos) << help.output;
}

// An EXIF block with an orientation tag and a JPEG thumbnail of the image's old colours.
std::string ExifWithThumbnail()
{
    VipsImage* small = RandomImage(8, 8, 3, VIPS_FORMAT_UCHAR, VIPS_INTERPRETATION_sRGB, 9);
    void* jpeg = nullptr;
    size_t jpegSize = 0;
    EXPECT_EQ(vips_jpegsave_buffer(small, &jpeg, &jpegSize, nullptr), 0);
    g_object_unref(small);
    ExifData* exif = exif_data_new();
    exif_data_set_byte_order(exif, EXIF_BYTE_ORDER_INTEL);
    ExifEntry* orientation = exif_entry_new();
    exif_content_add_entry(exif->ifd[EXIF_IFD_0], orientation);
    exif_entry_initialize(orientation, EXIF_TAG_ORIENTATION);
    exif_set_short(orientation->data, EXIF_BYTE_ORDER_INTEL, 6);
    exif_entry_unref(orientation);
    exif->data = static_cast<unsigned char*>(malloc(jpegSize));
    memcpy(exif->data, jpeg, jpegSize);
    exif->size = unsigned(jpegSize);
    g_free(jpeg);
    unsigned char* bytes = nullptr;
    unsigned int size = 0;
    exif_data_save_data(exif, &bytes, &size);
    exif_data_unref(exif);
    const std::string block(reinterpret_cast<const char*>(bytes), size);
    free(bytes);
    return block;
}

// The size of the thumbnail in `path`'s EXIF block; -1 when it has no EXIF block.
long ThumbnailSize(const std::string& path)
{
    VipsImage* image = vips_image_new_from_file(path.c_str(), nullptr);
    const void* blob = nullptr;
    size_t length = 0;
    long size = -1;
    if (image != nullptr && vips_image_get_typeof(image, VIPS_META_EXIF_NAME) &&
        vips_image_get_blob(image, VIPS_META_EXIF_NAME, &blob, &length) == 0) {
        ExifData* exif = exif_data_new_from_data(static_cast<const unsigned char*>(blob), unsigned(length));
        size = exif->size;
        exif_data_unref(exif);
    }
    if (image != nullptr)
        g_object_unref(image);
    return size;
}

TEST_F(TarnvikFormats, ExifThumbnailWithTheOldColoursIsDropped)
{
    VipsImage* image = RandomImage(40, 30, 3, VIPS_FORMAT_UCHAR, VIPS_INTERPRETATION_sRGB, 7);
    const std::string exif = ExifWithThumbnail();
    vips_image_set_blob_copy(image, VIPS_META_EXIF_NAME, exif.data(), exif.size());
    Save(image, Path("camera.jpg"));
    ASSERT_GT(ThumbnailSize(Path("camera.jpg")), 0) << "the fixture has no thumbnail";
    for (const char* output : {"out.jpg", "out.webp", "out.png"}) {
        const Result result = Run(Quoted(Path("camera.jpg")) + " " + Quoted(Path(output)));
        ASSERT_EQ(result.status, 0) << output << ": " << result.output;
        EXPECT_EQ(ThumbnailSize(Path(output)), 0) << output << ": the thumbnail is still there";
        EXPECT_EQ(Decode(Path(output)).orientation, 6) << output << ": the rest of EXIF stays";
    }
}

} // namespace
