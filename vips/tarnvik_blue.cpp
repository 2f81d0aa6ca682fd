// tarnvik_blue: the Tarnvik filter as a libvips operation, in a libvips module
// (vips-modules-8.14/vips-tarnvik.so), so `vips tarnvik_blue in.jpg out.png` and every libvips
// binding have it. One class and its build; the conversion and the pipeline step are the kit's,
// the same the command runs.
#include <vips/vips.h>

#include <string>

#include "for_filter.h"
#include "recolour_step.h"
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
    VipsImage** t = reinterpret_cast<VipsImage**>(vips_object_local_array(object, 1));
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
    // The filter takes 8-bit grey or sRGB, with or without alpha: other images are converted as
    // the command converts them, and what that changed is kept on the output as `tarnvik-note`.
    std::string note, refusal;
    if (!kit::ForFilter(blue->in, &t[0], note, refusal)) {
        if (!refusal.empty())
            vips_error("tarnvik_blue", "%s", refusal.c_str());
        return -1;
    }
    g_object_set(object, "out", vips_image_new(), nullptr);
    if (!kit::GenerateRecoloured(blue->out, t[0], *loaded->module, "tarnvik_blue"))
        return -1;
    if (!note.empty())
        vips_image_set_string(blue->out, "tarnvik-note", note.c_str());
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
