// The filter step: each region's rows through the kit's RecolourRows, with a filter object and
// row buffer per worker thread.
#include "filter_step.h"

#include <new>

#include "filter_rows_buffer.h"
#include "recolour_rows.h"

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

namespace tarnvik::pipeline {

namespace {

// libvips hands an output buffer from one worker to the next only once the first is done with
// it, through locks of GLib's that ThreadSanitizer does not see. Each region's work is marked as
// coming after every region finished before it began, which is what those locks guarantee; two
// regions computed at the same time stay unordered, so a race between them still shows.
#if defined(__SANITIZE_THREAD__)
char handOff;
void BeginRegion() { __tsan_acquire(&handOff); }
void EndRegion() { __tsan_release(&handOff); }
#else
void BeginRegion() {}
void EndRegion() {}
#endif

// What one worker thread keeps while it computes regions of the output.
struct Worker {
    VipsRegion* input = nullptr;
    std::unique_ptr<kit::FilterObject> filter;
    kit::FilterRowsBuffer rows;  // the filter's rows, grown to the largest region seen
};

void* StartWorker(VipsImage*, void* in, void* module)
{
    Worker* worker = new (std::nothrow) Worker;
    if (worker == nullptr) {
        vips_error("tarnvik", "out of memory");
        return nullptr;
    }
    worker->filter = static_cast<kit::FilterModule*>(module)->Create();  // null also when memory is short
    if (!worker->filter) {
        vips_error("tarnvik", "the module's CreateInstance gave no filter object");
        delete worker;
        return nullptr;
    }
    worker->input = vips_region_new(static_cast<VipsImage*>(in));
    return worker;
}

int StopWorker(void* state, void*, void*)
{
    Worker* worker = static_cast<Worker*>(state);
    if (worker->input)
        g_object_unref(worker->input);
    delete worker;
    return 0;
}

// libvips' band orders as the packer knows them: grey, grey + alpha, RGB, RGBA.
const kit::PixelLayout kLayouts[] = {kit::PixelLayout::kGrey, kit::PixelLayout::kGreyAlpha, kit::PixelLayout::kRgb,
                                     kit::PixelLayout::kRgba};

int RecolourRegion(VipsRegion* out, void* state, void*, void*, gboolean*)
{
    Worker* worker = static_cast<Worker*>(state);
    const VipsRect& area = out->valid;
    if (vips_region_prepare(worker->input, &area))
        return -1;
    if (!worker->rows.Reserve(area.width, area.height)) {
        vips_error("tarnvik", "out of memory for %d rows of %d pixels", area.height, area.width);
        return -1;
    }
    BeginRegion();
    VipsRegion* input = worker->input;
    kit::RecolourRows(*worker->filter, VIPS_REGION_ADDR(input, area.left, area.top), VIPS_REGION_LSKIP(input),
                      VIPS_REGION_ADDR(out, area.left, area.top), VIPS_REGION_LSKIP(out), kLayouts[out->im->Bands - 1],
                      area.width, area.height, worker->rows.data());
    EndRegion();
    return 0;
}

} // namespace

VipsImage* RecolourStep(VipsImage* in, kit::FilterModule& module)
{
    if (in->BandFmt != VIPS_FORMAT_UCHAR || in->Bands < 1 || in->Bands > 4 || in->Coding != VIPS_CODING_NONE) {
        vips_error("tarnvik", "the filter takes 8-bit grey or RGB, with or without alpha");
        return nullptr;
    }
    VipsImage* out = vips_image_new();
    // The step reads `in` for as long as `out` lives.
    g_object_ref(in);
    vips_object_local(out, in);
    if (vips_image_pipelinev(out, VIPS_DEMAND_STYLE_THINSTRIP, in, nullptr) ||
        vips_image_generate(out, StartWorker, RecolourRegion, StopWorker, in, &module)) {
        g_object_unref(out);
        return nullptr;
    }
    return out;
}

} // namespace tarnvik::pipeline
