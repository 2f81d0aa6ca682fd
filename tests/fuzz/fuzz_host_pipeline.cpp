// The command's own path from encoded bytes to encoded bytes: any format libvips loads, through
// the conversions and the filter step, saved again. Nothing may crash, leak or run away, and
// whatever decodes must come out as an image of the same size.
#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <string>

#include <vips/vips.h>

#include "buffer_pipeline.h"
#include "filter_module.h"
#include "image_pipeline.h"
#include "native_filter_object.h"

namespace {

// Small enough that every image the fuzzer makes up stays quick to encode.
const uint64_t kFuzzMaxPixels = 1 << 20;
const char* const kFormats[] = {".png", ".jpg", ".tif", ".webp"};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    std::string error;
    if (!tarnvik::pipeline::Start("fuzz_host_pipeline", tarnvik::Settings(), error))
        __builtin_trap();
    vips_concurrency_set(1);  // one worker: each input runs the same way every time
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static tarnvik::kit::LinkedFilterModule module;
    std::string encoded, error;
    const char* format = kFormats[size % 4];
    if (!tarnvik::pipeline::RecolourBuffer(module, data, size, format, kFuzzMaxPixels, encoded, error)) {
        if (error.empty())
            __builtin_trap();  // a failure must always say why
        return 0;
    }
    VipsImage* input = vips_image_new_from_buffer(data, size, "", nullptr);
    VipsImage* output = vips_image_new_from_buffer(encoded.data(), encoded.size(), "", nullptr);
    if (input == nullptr || output == nullptr || input->Xsize != output->Xsize || input->Ysize != output->Ysize)
        __builtin_trap();
    g_object_unref(input);
    g_object_unref(output);
    vips_error_clear();
    return 0;
}
