// Test images through libvips: random fixtures written to files, files decoded back, and the
// check that one image is the filter's result of another under the exact model.
#ifndef TARNVIK_TESTS_VIPS_TEST_IMAGES_H
#define TARNVIK_TESTS_VIPS_TEST_IMAGES_H

#include <stdint.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <vips/vips.h>

extern "C" {
#include "exact_model.h"
}

namespace {

// A file's pixels as libvips decodes them, in 8-bit grey or sRGB the way the filter takes them.
struct Decoded {
    int width = 0, height = 0, bands = 0;
    std::vector<uint8_t> pixels;
    std::string icc;
    int orientation = 0;
    double xres = 0;
    bool hasXmp = false;
    int pages = 1, loop = -1;  // loop: -1 when the file sets none
    std::vector<int> delays;
};

// `allPages`: every page or frame, as one tall image (only for formats that have pages).
inline Decoded Decode(const std::string& path, bool toEightBit = false, bool allPages = false)
{
    Decoded d;
    VipsImage* image = vips_image_new_from_file((path + (allPages ? "[n=-1]" : "")).c_str(), nullptr);
    if (image == nullptr) {
        ADD_FAILURE() << path << ": " << vips_error_buffer();
        vips_error_clear();
        return d;
    }
    const bool sixteenBit = image->BandFmt == VIPS_FORMAT_USHORT &&
                            (image->Type == VIPS_INTERPRETATION_RGB16 || image->Type == VIPS_INTERPRETATION_GREY16);
    if (toEightBit && sixteenBit) {
        // 16-bit samples narrow to their high byte.
        VipsImage *shifted, *narrowed;
        EXPECT_EQ(vips_rshift_const1(image, &shifted, 8, nullptr), 0);
        EXPECT_EQ(vips_cast_uchar(shifted, &narrowed, nullptr), 0);
        g_object_unref(shifted);
        g_object_unref(image);
        image = narrowed;
    } else if (toEightBit) {
        const int colour = image->Bands - (vips_image_hasalpha(image) ? 1 : 0);
        VipsImage* converted;
        EXPECT_EQ(vips_colourspace(image, &converted, colour == 1 ? VIPS_INTERPRETATION_B_W : VIPS_INTERPRETATION_sRGB,
                                   nullptr), 0);
        g_object_unref(image);
        image = converted;
    }
    EXPECT_EQ(image->BandFmt, VIPS_FORMAT_UCHAR) << path;
    d.width = image->Xsize;
    d.height = image->Ysize;
    d.bands = image->Bands;
    d.xres = image->Xres;
    const void* blob;
    size_t length;
    if (vips_image_get_typeof(image, VIPS_META_ICC_NAME) && !vips_image_get_blob(image, VIPS_META_ICC_NAME, &blob, &length))
        d.icc.assign(static_cast<const char*>(blob), length);
    if (vips_image_get_typeof(image, VIPS_META_ORIENTATION))
        vips_image_get_int(image, VIPS_META_ORIENTATION, &d.orientation);
    d.hasXmp = vips_image_get_typeof(image, VIPS_META_XMP_NAME) != 0;
    d.pages = image->Ysize / vips_image_get_page_height(image);
    if (vips_image_get_typeof(image, "loop"))
        vips_image_get_int(image, "loop", &d.loop);
    int* delays = nullptr;
    int count = 0;
    if (vips_image_get_typeof(image, "delay") && !vips_image_get_array_int(image, "delay", &delays, &count))
        d.delays.assign(delays, delays + count);
    size_t size;
    void* memory = vips_image_write_to_memory(image, &size);
    d.pixels.assign(static_cast<uint8_t*>(memory), static_cast<uint8_t*>(memory) + size);
    g_free(memory);
    g_object_unref(image);
    return d;
}

// Each output pixel is the exact model of the input pixel; alpha and grey are unchanged.
inline void ExpectRecoloured(const Decoded& in, const Decoded& out, const std::string& what)
{
    ASSERT_EQ(out.width, in.width) << what;
    ASSERT_EQ(out.height, in.height) << what;
    ASSERT_EQ(out.bands, in.bands) << what;
    ASSERT_EQ(out.pixels.size(), in.pixels.size()) << what;
    for (size_t p = 0; p < size_t(in.width) * in.height; ++p) {
        const uint8_t* a = &in.pixels[p * in.bands];
        const uint8_t* b = &out.pixels[p * out.bands];
        if (in.bands >= 3) {
            const uint8_t bgr[3] = {a[2], a[1], a[0]};
            uint8_t expected[3];
            ModelRecolour(bgr, expected);
            ASSERT_EQ(b[0], expected[2]) << what << " pixel " << p;
            ASSERT_EQ(b[1], expected[1]) << what << " pixel " << p;
            ASSERT_EQ(b[2], expected[0]) << what << " pixel " << p;
        } else {
            ASSERT_EQ(b[0], a[0]) << what << " grey pixel " << p;
        }
        if (in.bands == 2 || in.bands == 4)
            ASSERT_EQ(b[in.bands - 1], a[in.bands - 1]) << what << " alpha of pixel " << p;
    }
}

// Pseudo-random samples of any width.
template <class T>
std::vector<T> RandomSamples(size_t count, uint32_t seed)
{
    std::vector<T> samples(count);
    for (T& s : samples) {
        seed = seed * 1664525u + 1013904223u;
        s = T(seed >> (32 - 8 * sizeof(T)));
    }
    return samples;
}

// A new image of random pixels; the caller unrefs it.
inline VipsImage* RandomImage(int width, int height, int bands, VipsBandFormat format, VipsInterpretation type, uint32_t seed)
{
    const size_t count = size_t(width) * height * bands;
    VipsImage* image;
    if (format == VIPS_FORMAT_USHORT) {
        const std::vector<uint16_t> samples = RandomSamples<uint16_t>(count, seed);
        image = vips_image_new_from_memory_copy(samples.data(), count * 2, width, height, bands, format);
    } else {
        const std::vector<uint8_t> samples = RandomSamples<uint8_t>(count, seed);
        image = vips_image_new_from_memory_copy(samples.data(), count, width, height, bands, format);
    }
    image->Type = type;
    return image;
}

inline void Save(VipsImage* image, const std::string& path)
{
    ASSERT_EQ(vips_image_write_to_file(image, path.c_str(), nullptr), 0) << path << ": " << vips_error_buffer();
    g_object_unref(image);
}

} // namespace

#endif
