// The libvips pipeline when memory for the filter's rows runs out inside a worker's region
// callback: the image fails with a clear reason, and the process goes on.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <vips/vips.h>

#include "buffer_pipeline.h"
#include "image_pipeline.h"
#include "large_allocation_failure.h"
#include "native_filter_object.h"

namespace {

using namespace tarnvik;

// An RGB PNG, wide enough that a region's filter rows are far over the allocation limit.
std::string WidePng()
{
    const int width = 4096, height = 64;
    std::vector<uint8_t> pixels(size_t(width) * height * 3);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = uint8_t(i * 13);
    VipsImage* image = vips_image_new_from_memory(pixels.data(), pixels.size(), width, height, 3, VIPS_FORMAT_UCHAR);
    void* bytes = nullptr;
    size_t length = 0;
    EXPECT_EQ(vips_pngsave_buffer(image, &bytes, &length, "compression", 1, nullptr), 0);
    g_object_unref(image);
    std::string png(static_cast<const char*>(bytes), length);
    g_free(bytes);
    return png;
}

TEST(PipelineMemory, ShortMemoryForRowsFailsTheImageWithAReason)
{
    std::string error;
    ASSERT_TRUE(pipeline::Start("pipeline_memory_tests", tarnvik::Settings(), error)) << error;
    kit::LinkedFilterModule module;
    const std::string png = WidePng();
    std::string encoded;
    {
        allocation::LargeAllocationsFail fail(32 * 1024);  // a region's rows need far more
        EXPECT_FALSE(pipeline::RecolourBuffer(module, png.data(), png.size(), ".png", uint64_t(1) << 30, encoded, error));
        EXPECT_GT(allocation::LargeAllocationsFail::refused(), 0u);
    }
    EXPECT_NE(error.find("out of memory"), std::string::npos) << error;
    // The same image with memory back comes through.
    error.clear();
    EXPECT_TRUE(pipeline::RecolourBuffer(module, png.data(), png.size(), ".png", uint64_t(1) << 30, encoded, error))
        << error;
    EXPECT_FALSE(encoded.empty());
}

} // namespace
