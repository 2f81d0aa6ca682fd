// tarnvik_blue: the Tarnvik filter as a libvips operation, in a libvips module
// (vips-modules-8.14/vips-tarnvik.so), so `vips tarnvik_blue in.jpg out.png` and every libvips
// binding have it. One class, its build, and the start, generate and stop callbacks.
#include <vips/vips.h>

#include <memory>
#include <new>

#include "filter_rows_buffer.h"
#include "recolour_rows.h"
#include "resident_module.h"

namespace {

using namespace tarnvik;

// libvips keeps its modules loaded. The filter module comes from ../tarnvik/ beside the module
// folder, where the package puts it (TARNVIK_MODULE names another).
const kit::ResidentModule& SharedModule()
{
    return kit::LoadResidentModule(reinterpret_cast<const void*>(&SharedModule),
                                   {"../tarnvik/", TARNVIK_SYSTEM_MODULE_PLACE});
}

// What one worker thread keeps while it computes regions of the output.
struct Worker {
    VipsRegion* input = nullptr;
    std::unique_ptr<kit::FilterObject> filter;
    kit::FilterRowsBuffer rows;  // the filter's rows, grown to the largest region seen
};

void* Start(VipsImage*, void* in, void* module)
{
    Worker* worker = new (std::nothrow) Worker;
    if (worker == nullptr) {
        vips_error("tarnvik_blue", "out of memory");
        return nullptr;
    }
    worker->filter = static_cast<kit::FilterModule*>(module)->Create();
    if (!worker->filter) {
        vips_error("tarnvik_blue", "the module's CreateInstance gave no filter object");
        delete worker;
        return nullptr;
    }
    worker->input = vips_region_new(static_cast<VipsImage*>(in));
    return worker;
}

// libvips' band orders as the packer knows them: grey, grey + alpha, RGB, RGBA.
const kit::PixelLayout kLayouts[] = {kit::PixelLayout::kGrey, kit::PixelLayout::kGreyAlpha, kit::PixelLayout::kRgb,
                                     kit::PixelLayout::kRgba};

int Generate(VipsRegion* out, void* state, void*, void*, gboolean*)
{
    Worker* worker = static_cast<Worker*>(state);
    const VipsRect& area = out->valid;
    if (vips_region_prepare(worker->input, &area))
        return -1;
    if (!worker->rows.Reserve(area.width, area.height)) {
        vips_error("tarnvik_blue", "out of memory for %d rows of %d pixels", area.height, area.width);
        return -1;
    }
    VipsRegion* input = worker->input;
    kit::RecolourRows(*worker->filter, VIPS_REGION_ADDR(input, area.left, area.top), VIPS_REGION_LSKIP(input),
                      VIPS_REGION_ADDR(out, area.left, area.top), VIPS_REGION_LSKIP(out), kLayouts[out->im->Bands - 1],
                      area.width, area.height, worker->rows.data());
    return 0;
}

int Stop(void* state, void*, void*)
{
    Worker* worker = static_cast<Worker*>(state);
    if (worker->input)
        g_object_unref(worker->input);
    delete worker;
    return 0;
}

} // namespace

extern "C" {

typedef struct _VipsTarnvikBlue {
    VipsOperation parent_instance;
    VipsImage* in;
    VipsImage* out;
} VipsTarnvikBlue;

typedef VipsOperationClass VipsTarnvikBlueClass;

G_DEFINE_TYPE(VipsTarnvikBlue, vips_tarnvik_blue, VIPS_TYPE_OPERATION);

static int vips_tarnvik_blue_build(VipsObject* object)
{
    VipsTarnvikBlue* blue = reinterpret_cast<VipsTarnvikBlue*>(object);
    VipsImage** t = reinterpret_cast<VipsImage**>(vips_object_local_array(object, 2));
    if (VIPS_OBJECT_CLASS(vips_tarnvik_blue_parent_class)->build(object))
        return -1;
    const kit::ResidentModule* loaded = nullptr;
    try {
        loaded = &SharedModule();
    } catch (...) {
        vips_error("tarnvik_blue", "out of memory");
        return -1;
    }
    if (!loaded->module) {
        vips_error("tarnvik_blue", "%s", loaded->error.c_str());
        return -1;
    }
    // The filter takes 8-bit grey or sRGB, with or without alpha: anything else goes to sRGB.
    VipsImage* in = blue->in;
    if (vips_image_decode(in, &t[0]))
        return -1;
    in = t[0];
    if (in->BandFmt != VIPS_FORMAT_UCHAR || in->Bands > 4) {
        if (vips_colourspace(in, &t[1], VIPS_INTERPRETATION_sRGB, nullptr))
            return -1;
        in = t[1];
    }
    if (in->BandFmt != VIPS_FORMAT_UCHAR || in->Bands < 1 || in->Bands > 4) {
        vips_error("tarnvik_blue", "images of %d bands of %s cannot be made 8-bit sRGB", in->Bands,
                   vips_enum_nick(VIPS_TYPE_BAND_FORMAT, in->BandFmt));
        return -1;
    }
    g_object_set(object, "out", vips_image_new(), nullptr);
    if (vips_image_pipelinev(blue->out, VIPS_DEMAND_STYLE_THINSTRIP, in, nullptr) ||
        vips_image_generate(blue->out, Start, Generate, Stop, in, loaded->module.get()))
        return -1;
    return 0;
}

static void vips_tarnvik_blue_class_init(VipsTarnvikBlueClass* klass)
{
    GObjectClass* gobject_class = G_OBJECT_CLASS(klass);
    VipsObjectClass* object_class = VIPS_OBJECT_CLASS(klass);
    gobject_class->set_property = vips_object_set_property;
    gobject_class->get_property = vips_object_get_property;
    object_class->nickname = "tarnvik_blue";
    object_class->description = "give every pixel the hue 210 degrees, keeping HSV saturation and value";
    object_class->build = vips_tarnvik_blue_build;
    VIPS_ARG_IMAGE(klass, "in", 1, "Input", "Input image", VIPS_ARGUMENT_REQUIRED_INPUT,
                   G_STRUCT_OFFSET(VipsTarnvikBlue, in));
    VIPS_ARG_IMAGE(klass, "out", 2, "Output", "Output image", VIPS_ARGUMENT_REQUIRED_OUTPUT,
                   G_STRUCT_OFFSET(VipsTarnvikBlue, out));
}

static void vips_tarnvik_blue_init(VipsTarnvikBlue*) {}

// libvips loads every module in its module folder at start-up and calls this.
G_MODULE_EXPORT const gchar* g_module_check_init(GModule* module)
{
    // The class is registered for the life of the process: the module must stay loaded.
    g_module_make_resident(module);
    vips_tarnvik_blue_get_type();
    return nullptr;
}

} // extern "C"
