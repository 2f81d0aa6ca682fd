// The filter step: each region's rows go into 24-bit blue, green, red rows padded to four bytes,
// through Process in place, and back.
#include "vips_filter_step.h"

#include <string.h>

#include <new>
#include <vector>

namespace {

// What one worker thread keeps while it computes regions of the output.
struct Worker {
    VipsRegion* input = nullptr;
    std::unique_ptr<FilterObject> filter;
    std::vector<uint8_t> rows;  // the filter's rows, grown to the largest region seen
};

void* StartWorker(VipsImage*, void* in, void* module)
{
    Worker* worker = new (std::nothrow) Worker;
    if (worker == nullptr) {
        vips_error("tarnvik", "out of memory");
        return nullptr;
    }
    worker->filter = static_cast<FilterModule*>(module)->Create();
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

// The copies in and out, specialised for each band count so that the inner loops have no
// branches: grey goes in as three equal channels and comes back as one.
template <int kBands>
void ToFilterRows(VipsRegion* input, const VipsRect& area, uint8_t* rows, size_t stride)
{
    const bool colour = kBands >= 3;
    for (int y = 0; y < area.height; ++y) {
        const VipsPel* in = VIPS_REGION_ADDR(input, area.left, area.top + y);
        uint8_t* bgr = rows + size_t(y) * stride;
        for (int x = 0; x < area.width; ++x, in += kBands, bgr += 3) {
            bgr[0] = colour ? in[2] : in[0];
            bgr[1] = colour ? in[1] : in[0];
            bgr[2] = in[0];
        }
    }
}

template <int kBands>
void FromFilterRows(const uint8_t* rows, size_t stride, VipsRegion* input, VipsRegion* out)
{
    const VipsRect& area = out->valid;
    const bool colour = kBands >= 3, alpha = kBands == 2 || kBands == 4;
    for (int y = 0; y < area.height; ++y) {
        const VipsPel* in = VIPS_REGION_ADDR(input, area.left, area.top + y);
        const uint8_t* bgr = rows + size_t(y) * stride;
        VipsPel* to = VIPS_REGION_ADDR(out, area.left, area.top + y);
        for (int x = 0; x < area.width; ++x, in += kBands, bgr += 3, to += kBands) {
            if (colour) {
                to[0] = bgr[2];
                to[1] = bgr[1];
                to[2] = bgr[0];
            } else {
                to[0] = bgr[0];  // the filter leaves grey's three channels equal
            }
            if (alpha)
                to[kBands - 1] = in[kBands - 1];
        }
    }
}

template <int kBands>
void RecolourRows(Worker& worker, VipsRegion* out, size_t stride)
{
    const VipsRect& area = out->valid;
    ToFilterRows<kBands>(worker.input, area, worker.rows.data(), stride);
    worker.filter->Process(area.width, area.height, worker.rows.data(), worker.rows.data());
    FromFilterRows<kBands>(worker.rows.data(), stride, worker.input, out);
}

int RecolourRegion(VipsRegion* out, void* state, void*, void*, gboolean*)
{
    Worker* worker = static_cast<Worker*>(state);
    const VipsRect& area = out->valid;
    if (vips_region_prepare(worker->input, &area))
        return -1;
    const size_t stride = FilterStride(area.width);
    const size_t needed = stride * size_t(area.height);
    if (worker->rows.size() < needed)
        worker->rows.resize(needed);
    switch (out->im->Bands) {
    case 1: RecolourRows<1>(*worker, out, stride); break;
    case 2: RecolourRows<2>(*worker, out, stride); break;
    case 3: RecolourRows<3>(*worker, out, stride); break;
    default: RecolourRows<4>(*worker, out, stride); break;
    }
    return 0;
}

} // namespace

VipsImage* RecolourStep(VipsImage* in, FilterModule& module)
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
