// The parts of the Windows pipeline that make no Windows call, run natively: the JPEG structure
// walk that refuses a file whose data cannot hold what its header claims, alpha flattened onto
// black as libvips flattens it, and strips cut at a TIFF decoder's tiles within the budget.
#include <stdio.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <vips/vips.h>

#include "command/lying_headers.h"
#include "flatten_alpha.h"
#include "jpeg_structure.h"
#include "strip_height.h"
#include "vips_test_images.h"

namespace {

using tarnvik::pipeline::JpegFrame;

// Takes over the caller's reference to `image` and releases it, so the image must not be used
// afterwards. `format` is a libvips suffix that can carry options, as in ".jpg[interlace]".
std::string Encoded(VipsImage* image, const char* format)
{
    void* bytes = nullptr;
    size_t length = 0;
    EXPECT_EQ(vips_image_write_to_buffer(image, format, &bytes, &length, nullptr), 0) << vips_error_buffer();
    g_object_unref(image);
    std::string encoded(static_cast<const char*>(bytes), length);
    g_free(bytes);
    return encoded;
}

// WalkJpeg over `bytes` in memory.
bool Walk(std::string bytes, bool checkScans, JpegFrame& frame, std::string& damage)
{
    // fmemopen takes a pointer to non-const even for reading, hence `bytes` by value.
    FILE* file = fmemopen(&bytes[0], bytes.size(), "rb");
    const bool walked = tarnvik::pipeline::WalkJpeg(file, checkScans, frame, damage);
    fclose(file);
    return walked;
}

// `jpeg` with its first scan's coded data cut from `from` (a fraction of it) to `to`, the rest
// of the file (the markers after that scan) kept.
std::string CutScan(const std::string& jpeg, double from, double to)
{
    // The two bytes after the scan marker are the header's length, high byte first, counting
    // themselves but not the marker. A length of 8 puts the coded data 10 bytes after the marker's
    // start.
    const size_t header = jpeg.find("\xff\xda"), data = header + 2 + (uint8_t(jpeg[header + 2]) << 8 | uint8_t(jpeg[header + 3]));
    size_t end = data;
    // Coded data runs up to the first real marker. A 0xFF followed by 0 is a stuffed data byte,
    // and 0xD0 to 0xD7 are restart markers, which belong to the scan. The loop has no bound of its
    // own, so `jpeg` must have a marker after its first scan.
    while (!(uint8_t(jpeg[end]) == 0xFF && jpeg[end + 1] != 0 && (uint8_t(jpeg[end + 1]) & 0xF8) != 0xD0))
        ++end;
    const auto at = [&](double part) {
        size_t i = data + size_t(double(end - data) * part);
        while (i > data && (uint8_t(jpeg[i - 1]) == 0xFF || uint8_t(jpeg[i]) == 0xFF))
            --i;  // never between a 0xFF and the byte after it
        return i;
    };
    // With `to` at 1 the tail starts exactly at `end`. at(1) would not do: the byte at `end` is
    // the marker's 0xFF, so it would step back and keep some of the data that should go.
    return jpeg.substr(0, at(from)) + jpeg.substr(to >= 1 ? end : at(to));
}

// `jpeg` with its frame header's height made `height`.
std::string JpegTaller(std::string jpeg, int height)
{
    // Finds a baseline frame header only. After the marker come two bytes of length and one of
    // precision, so the height sits at offsets 5 and 6, high byte first; 60 becomes 0 and 60.
    const size_t frame = jpeg.find("\xff\xc0");
    jpeg[frame + 5] = char(height >> 8);
    jpeg[frame + 6] = char(height);
    return jpeg;
}

// A grey JPEG `width` x 8 whose Huffman tables hold one code each, "0": a DC difference of
// nothing, and the end of the block; `data` is its coded data.
std::string TinyJpeg(int width, const std::string& data)
{
    // The literals contain zero bytes, so their lengths are given explicitly; without them each
    // string would end at its first zero. The segment length of 11 is 8 fixed bytes and 3 for the
    // one component.
    const std::string frame = std::string("\xff\xc0\0\x0b\x08\0\x08", 7) + char(width >> 8) + char(width) +
                              std::string("\x01\x01\x11\0", 4);
    // Each table's length of 20 covers itself (2), the table's class and number (1), 16 counts of
    // codes by length and one symbol. Only the first count is 1, which leaves the single one-bit
    // code "0" for symbol 0. The first table is for DC, the second for AC.
    const std::string tables = std::string("\xff\xc4\0\x14\x00\x01", 6) + std::string(15, '\0') + '\0' +
                               std::string("\xff\xc4\0\x14\x10\x01", 6) + std::string(15, '\0') + '\0';
    const std::string scan("\xff\xda\0\x08\x01\x01\x00\x00\x3f\x00", 10);
    // There is no quantisation table; the "codes of one bit a block" case expects the walk to
    // accept the file without one.
    return std::string("\xff\xd8", 2) + frame + tables + scan + data + "\xff\xd9";
}

class WicPure : public ::testing::Test {
protected:
    // Starts libvips once, before the first test of the suite, as the tests make and encode their
    // images with it.
    static void SetUpTestSuite() { ASSERT_EQ(VIPS_INIT("wic_pure_tests"), 0); }
};

TEST_F(WicPure, JpegWalkFindsTheFrameAndDataTooShortForIt)
{
    const std::string rgb = Encoded(RandomImage(64, 48, 3, VIPS_FORMAT_UCHAR, VIPS_INTERPRETATION_sRGB, 1), ".jpg");
    const std::string grey = Encoded(RandomImage(33, 17, 1, VIPS_FORMAT_UCHAR, VIPS_INTERPRETATION_B_W, 2), ".jpg");
    const std::string progressive =
        Encoded(RandomImage(64, 48, 3, VIPS_FORMAT_UCHAR, VIPS_INTERPRETATION_sRGB, 3), ".jpg[interlace]");
    const std::string png = Encoded(RandomImage(4, 4, 3, VIPS_FORMAT_UCHAR, VIPS_INTERPRETATION_sRGB, 4), ".png");
    const std::string tooShort = "its data holds less than its 8192 x 8192 pixel header claims";
    const std::string restarts =
        Encoded(RandomImage(64, 48, 3, VIPS_FORMAT_UCHAR, VIPS_INTERPRETATION_sRGB, 5), ".jpg[restart-interval=2]");
    // Stops before the MCU count, which depends on where the cut falls in the encoder's output.
    const std::string less = "its data holds less than its 64 x 48 pixel header claims (scan 1 holds ";
    // Counts that can be worked out are spelled out. The RGB image has MCUs of 16 x 16, so 64 x 48
    // gives 4 x 3 = 12, while a height of 60 needs 4 x 4 = 16. TinyJpeg at 16 x 8 has two MCUs of
    // two bits each: 0x0f holds 0000 and four padding ones, 0x3f only one MCU and six ones. With
    // 0x3f 0xff 0x00 0xff 0x00, the stuffed zeros dropped, 22 ones follow the first MCU, more than
    // the 16 bits a code can have, so it is an unknown code and not an early end.
    const struct {
        const char* name;
        std::string bytes;
        bool walked;
        uint64_t width, height;
        int components;
        std::string damage;  // the start of the reason; empty for none
    } cases[] = {
        {"baseline RGB", rgb, true, 64, 48, 3, ""},
        {"grey", grey, true, 33, 17, 1, ""},
        {"progressive", progressive, true, 64, 48, 3, ""},
        {"claiming 8192 x 8192", JpegClaiming(rgb, 8192, 8192), true, 8192, 8192, 3, tooShort},
        {"progressive claiming 8192 x 8192", JpegClaiming(progressive, 8192, 8192), true, 8192, 8192, 3, tooShort},
        {"cut in its data", rgb.substr(0, rgb.size() * 3 / 4), true, 64, 48, 3, less},
        // Wine's decoder filled these with grey and reported nothing.
        {"cut in its data, its end marker kept", CutScan(rgb, 0.5, 1), true, 64, 48, 3, less},
        {"claiming more rows than its data covers", JpegTaller(rgb, 60), true, 64, 60, 3,
         "its data holds less than its 64 x 60 pixel header claims (scan 1 holds 12 of its 16 MCUs)"},
        {"with restart markers", restarts, true, 64, 48, 3, ""},
        {"a restart interval lost", CutScan(restarts, 0.4, 0.6), true, 64, 48, 3, less},
        {"progressive, its first scan cut short", CutScan(progressive, 0.5, 1), true, 64, 48, 3, less},
        {"codes of one bit a block", TinyJpeg(16, "\x0f"), true, 16, 8, 1, ""},
        {"a code its tables lack", TinyJpeg(16, std::string("\x3f\xff\x00\xff\x00", 5)), true, 16, 8, 1,
         "its data holds a code its Huffman tables lack (scan 1 holds 1 of its 2 MCUs)"},
        {"codes for one MCU of two", TinyJpeg(16, "\x3f"), true, 16, 8, 1,
         "its data holds less than its 16 x 8 pixel header claims (scan 1 holds 1 of its 2 MCUs)"},
        {"cut before its frame header", rgb.substr(0, 20), false, 0, 0, 0, ""},
        {"a PNG", png, false, 0, 0, 0, ""},
        {"empty", "", false, 0, 0, 0, ""},
    };
    for (const auto& c : cases) {
        JpegFrame frame;
        std::string damage;
        EXPECT_EQ(Walk(c.bytes, true, frame, damage), c.walked) << c.name;
        // Without a walk there is no frame to compare.
        if (!c.walked)
            continue;
        EXPECT_EQ(frame.width, c.width) << c.name;
        EXPECT_EQ(frame.height, c.height) << c.name;
        EXPECT_EQ(frame.components, c.components) << c.name;
        EXPECT_EQ(damage.substr(0, c.damage.size()), c.damage) << c.name;
        // The prefix check above passes for any text when no damage is expected, so this one
        // catches a reason that should not be there.
        EXPECT_EQ(damage.empty(), c.damage.empty()) << c.name << ": " << damage;
        // The header alone, without going through the scans.
        JpegFrame header;
        std::string none;
        // Without the scan check even the cut and overclaiming files walk through, with the
        // header's size and no damage.
        EXPECT_TRUE(Walk(c.bytes, false, header, none)) << c.name;
        EXPECT_EQ(header.width, c.width) << c.name;
        EXPECT_EQ(none, "") << c.name;
    }
}

// An APP2 segment holding chunk `number` of `count` of an ICC profile.
std::string ProfileSegment(const std::string& chunk, int number, int count)
{
    // The identifier is 12 bytes with its closing zero, so its length is given explicitly. Chunk
    // numbers start at 1.
    const std::string payload = std::string("ICC_PROFILE\0", 12) + char(number) + char(count) + chunk;
    // The length counts its own two bytes but not the marker. It has to fit in 16 bits, which with
    // the 14 bytes before the chunk leaves at most 65519 for the chunk.
    const size_t length = payload.size() + 2;
    return std::string("\xFF\xE2") + char(length >> 8) + char(length & 0xFF) + payload;
}

TEST_F(WicPure, JpegWalkJoinsTheIccProfileFromItsSegments)
{
    // libvips writes the profile a JPEG is tagged with as APP2 chunks.
    VipsImage* tagged = nullptr;
    ASSERT_EQ(vips_icc_transform(RandomImage(16, 8, 3, VIPS_FORMAT_UCHAR, VIPS_INTERPRETATION_sRGB, 5), &tagged, "p3",
                                 "input_profile", "srgb", nullptr),
              0);
    const void* profile = nullptr;
    size_t size = 0;
    ASSERT_EQ(vips_image_get_blob(tagged, VIPS_META_ICC_NAME, &profile, &size), 0);
    // Copied before the call to Encoded, which releases `tagged` and with it the blob that
    // `profile` points into.
    const std::string p3(static_cast<const char*>(profile), size);
    const std::string written = Encoded(tagged, ".jpg");
    // A profile in two chunks, the second first, and one with a chunk missing.
    const std::string plain = Encoded(RandomImage(16, 8, 3, VIPS_FORMAT_UCHAR, VIPS_INTERPRETATION_sRGB, 6), ".jpg");
    const std::string half = p3.substr(0, p3.size() / 2), rest = p3.substr(p3.size() / 2);
    // The start marker is written anew and the plain file's own two bytes are skipped, so the
    // profile segments come directly after it. Joining must go by chunk number, as the order in
    // the file is reversed here.
    const std::string split = "\xFF\xD8" + ProfileSegment(rest, 2, 2) + ProfileSegment(half, 1, 2) + plain.substr(2);
    const std::string missing = "\xFF\xD8" + ProfileSegment(half, 1, 2) + plain.substr(2);
    const struct {
        const char* name;
        std::string bytes, profile;
    } cases[] = {
        {"written by libvips", written, p3},
        {"in two chunks out of order", split, p3},
        {"a chunk missing", missing, ""},
        {"untagged", plain, ""},
    };
    for (const auto& c : cases) {
        JpegFrame frame;
        std::string damage;
        ASSERT_TRUE(Walk(c.bytes, false, frame, damage)) << c.name;
        // With a chunk missing, the walk still succeeds but the profile is empty: half a profile
        // is not handed on.
        EXPECT_TRUE(frame.iccProfile == c.profile) << c.name << ": " << frame.iccProfile.size() << " bytes";
    }
}

TEST_F(WicPure, FlatteningOntoBlackIsLibvipsFlatten)
{
    const int width = 19, height = 7;
    VipsImage* rgba = RandomImage(width, height, 4, VIPS_FORMAT_UCHAR, VIPS_INTERPRETATION_sRGB, 5);
    VipsImage *flat = nullptr, *bytes = nullptr;
    ASSERT_EQ(vips_flatten(rgba, &flat, nullptr), 0) << vips_error_buffer();
    // The cast guarantees one byte per band, which the indexing by 3 * p below relies on.
    ASSERT_EQ(vips_cast_uchar(flat, &bytes, nullptr), 0);
    size_t size = 0;
    const uint8_t* expected = static_cast<const uint8_t*>(vips_image_get_data(bytes));
    const uint8_t* pixels = static_cast<const uint8_t*>(vips_image_get_data(rgba));
    size = size_t(width) * height;
    // BGRA rows with two bytes of padding, into BGR rows with one.
    const size_t stride = size_t(width) * 4 + 2, bgrStride = size_t(width) * 3 + 1;
    // Strides of 78 and 58 bytes for 19 pixels, unlike each other and the packed width, show up
    // code that mixes them. The 0xEE fill makes a write into the padding visible.
    std::vector<uint8_t> bgra(stride * height, 0xEE), bgr(bgrStride * height, 0xEE);
    for (size_t p = 0; p < size; ++p) {
        // Pixel 20 is row 1, column 1: byte 78 + 4 = 82 here, and 58 + 3 = 61 in the BGR buffer.
        uint8_t* out = &bgra[p / width * stride + p % width * 4];
        const uint8_t* in = pixels + 4 * p;
        out[0] = in[2], out[1] = in[1], out[2] = in[0], out[3] = in[3];
    }
    tarnvik::pipeline::FlattenOntoBlack(bgra.data(), stride, width, height, bgr.data(), bgrStride);
    for (size_t p = 0; p < size; ++p) {
        const uint8_t* got = &bgr[p / width * bgrStride + p % width * 3];
        // libvips holds RGB and the function writes BGR, so the first and third bytes are compared
        // crosswise.
        EXPECT_EQ(got[0], expected[3 * p + 2]) << "pixel " << p;
        EXPECT_EQ(got[1], expected[3 * p + 1]) << "pixel " << p;
        EXPECT_EQ(got[2], expected[3 * p]) << "pixel " << p;
    }
    for (int y = 0; y < height; ++y)
        EXPECT_EQ(bgr[size_t(y) * bgrStride + bgrStride - 1], 0xEE) << "padding of row " << y;
    g_object_unref(bytes);
    g_object_unref(flat);
    g_object_unref(rgba);
}

TEST_F(WicPure, StripsLineUpWithTheDecodersBlocksWhereTheBudgetAllows)
{
    const uint64_t mb = uint64_t(1) << 20, unlimited = ~uint64_t(0);
    // A row takes 90000 bytes, and 4194304 / 90000 is 46 whole rows.
    const size_t wide = 30000 * 3;  // 46 rows to the usual 4 MB strip
    // `rowBytes` is what a row costs against `room`, and can exceed `stride`: at 180000 bytes,
    // 4096 rows do not fit in 400 MB but 2048 do. Halving rounds up: 4095 gives 2048, one row over
    // a room of 2047, so the next half, 1024, is taken. With 16-row blocks the usual 46 rows go
    // down to 32, even with no room, and when no part fits the usual strip stands. At 300 bytes a
    // row the usual strip would reach 13981 rows, so the image's height is the limit.
    const struct {
        const char* name;
        size_t stride, height, blockRows;
        uint64_t rowBytes, room;
        size_t rows;
    } cases[] = {
        {"no blocks: the usual strip", wide, 30000, 0, wide, unlimited, 46},
        {"a tile row in one strip", wide, 30000, 4096, wide, unlimited, 4096},
        {"a tile row that just fits", wide, 30000, 4096, wide, uint64_t(wide) * 4096, 4096},
        {"half a tile row when a whole one does not fit", wide, 30000, 4096, wide, uint64_t(wide) * 4096 - 1, 2048},
        {"a converter's copy counted", wide, 30000, 4096, 2 * wide, 400 * mb, 2048},
        {"a quarter", wide, 30000, 4096, wide, 100 * mb, 1024},
        {"no part fits: the usual strip", wide, 30000, 4096, wide, mb, 46},
        {"odd block heights round up", wide, 30000, 4095, wide, uint64_t(wide) * 2047, 1024},
        {"blocks shorter than the usual strip: whole blocks", wide, 30000, 16, wide, 0, 32},
        {"a block taller than the image: the image", wide, 3000, 4096, wide, unlimited, 3000},
        {"an image the usual strip covers", 300, 5000, 4096, 300, 0, 5000},
        {"a small image: all of it", 300, 100, 64, 300, 0, 100},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tarnvik::pipeline::StripHeight(c.stride, c.height, c.blockRows, c.rowBytes, c.room), c.rows)
            << c.name;
}

} // namespace
