// Each region's rows through the kit's RecolourRows, with a filter object and row buffer per
// worker thread.
#include "recolour_step.h"

#include <memory>
#include <new>

#include "filter_rows_buffer.h"
#include "recolour_rows.h"

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

namespace tarnvik::kit {

namespace {

// libvips hands the step's settings to its workers, and an output buffer from one worker to the
// next only once the first is done with it, through locks of GLib's that ThreadSanitizer does not
// see. What is handed over is marked as coming after what was done before it, which is what those
// locks guarantee; two regions computed at the same time stay unordered, so a race between them
// still shows.
#if defined(__SANITIZE_THREAD__)
char handOff;
void TakeOver() { __tsan_acquire(&handOff); }
void HandOver() { __tsan_release(&handOff); }
#else
void TakeOver() {}
void HandOver() {}
#endif

struct Step {
    FilterModule* module;
    const char* domain;  // libvips' error domain: the program's name
};

// What one worker thread keeps while it computes regions of the output.
struct Worker {
    VipsRegion* input = nullptr;
    std::unique_ptr<FilterObject> filter;
    FilterRowsBuffer rows;  // the filter's rows, grown to the largest region seen
    const char* domain = "";
};

void* StartWorker(VipsImage*, void* in, void* settings)
{
    TakeOver();
    const Step* step = static_cast<const Step*>(settings);
    Worker* worker = new (std::nothrow) Worker;
    if (worker == nullptr) {
        vips_error(step->domain, "out of memory");
        return nullptr;
    }
    worker->domain = step->domain;
    worker->filter = step->module->Create();  // null also when memory is short
    if (!worker->filter) {
        vips_error(step->domain, "the module's CreateInstance gave no filter object");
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
const PixelLayout kLayouts[] = {PixelLayout::kGrey, PixelLayout::kGreyAlpha, PixelLayout::kRgb, PixelLayout::kRgba};

int RecolourRegion(VipsRegion* out, void* state, void*, void*, gboolean*)
{
    Worker* worker = static_cast<Worker*>(state);
    const VipsRect& area = out->valid;
    if (vips_region_prepare(worker->input, &area))
        return -1;
    if (!worker->rows.Reserve(area.width, area.height)) {
        vips_error(worker->domain, "out of memory for %d rows of %d pixels", area.height, area.width);
        return -1;
    }
    TakeOver();
    VipsRegion* input = worker->input;
    RecolourRows(*worker->filter, VIPS_REGION_ADDR(input, area.left, area.top), VIPS_REGION_LSKIP(input),
                 VIPS_REGION_ADDR(out, area.left, area.top), VIPS_REGION_LSKIP(out), kLayouts[out->im->Bands - 1],
                 area.width, area.height, worker->rows.data());
    HandOver();
    return 0;
}

} // namespace

bool GenerateRecoloured(VipsImage* out, VipsImage* in, FilterModule& module, const char* domain)
{
    if (in->BandFmt != VIPS_FORMAT_UCHAR || in->Bands < 1 || in->Bands > 4 || in->Coding != VIPS_CODING_NONE) {
        vips_error(domain, "the filter takes 8-bit grey or RGB, with or without alpha");
        return false;
    }
    Step* step = new (std::nothrow) Step{&module, domain};
    if (step == nullptr) {
        vips_error(domain, "out of memory");
        return false;
    }
    // The step's settings live as long as the image whose workers read them.
    g_object_set_data_full(G_OBJECT(out), "tarnvik-step", step, [](gpointer data) { delete static_cast<Step*>(data); });
    HandOver();
    return vips_image_pipelinev(out, VIPS_DEMAND_STYLE_THINSTRIP, in, nullptr) == 0 &&
           vips_image_generate(out, StartWorker, RecolourRegion, StopWorker, in, step) == 0;
}

} // namespace tarnvik::kit
