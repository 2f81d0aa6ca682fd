// plug-in-tarnvik-blue: the Tarnvik filter inside GIMP 2.10. The plug-in loads the module beside
// it (or the one TARNVIK_MODULE names) through CreateInstance, and recolours the selected part
// of the drawable strip by strip through GEGL buffers and the shadow buffer, as GIMP filters do.
#include <libgimp/gimp.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "band_filter.h"
#include "filter_module.h"

namespace {

const char kProcedure[] = "plug-in-tarnvik-blue";
void Query()
{
    static const GimpParamDef arguments[] = {
        {GIMP_PDB_INT32, const_cast<gchar*>("run-mode"),
         const_cast<gchar*>("The run mode { RUN-INTERACTIVE (0), RUN-NONINTERACTIVE (1), RUN-WITH-LAST-VALS (2) }")},
        {GIMP_PDB_IMAGE, const_cast<gchar*>("image"), const_cast<gchar*>("Input image (unused)")},
        {GIMP_PDB_DRAWABLE, const_cast<gchar*>("drawable"), const_cast<gchar*>("Input drawable")},
    };
    gimp_install_procedure(
        kProcedure, "Give every pixel the hue 210\xC2\xB0 (a blue), keeping its saturation and value",
        "Recolours the selection (or the whole layer) with the Tarnvik filter module: each pixel's "
        "largest channel becomes its blue, its smallest its red, and green lands between them, so "
        "that the hue becomes 210 degrees while saturation and value stay as they were. Greys and "
        "alpha are left unchanged. The plug-in loads Tarnvik.so from its own folder, or the module "
        "that the TARNVIK_MODULE environment variable names.",
        "Tarnvik developers", "Tarnvik developers", "2026", "Tarnvik _Blue", "RGB*", GIMP_PLUGIN,
        G_N_ELEMENTS(arguments), 0, arguments, nullptr);
    gimp_plugin_menu_register(kProcedure, "<Image>/Colors");
}

// GEGL hands out blue, green, red order directly, in the drawable's own colour space, so the
// filter sees the stored 8-bit values.
const Babl* FilterFormat(gint32 drawable, bool alpha)
{
    static const Babl* bgr = babl_format_new(
        "name", "tarnvik B'G'R' u8", babl_model("R'G'B'"), babl_type("u8"), babl_component("B'"),
        babl_component("G'"), babl_component("R'"), nullptr);
    static const Babl* bgra = babl_format_new(
        "name", "tarnvik B'G'R'A u8", babl_model("R'G'B'A"), babl_type("u8"), babl_component("B'"),
        babl_component("G'"), babl_component("R'"), babl_component("A"), nullptr);
    return babl_format_with_space(babl_get_name(alpha ? bgra : bgr), gimp_drawable_get_format(drawable));
}

// Recolours the part of `drawable` that the selection covers; false, with `error` set, when the
// module cannot be used.
bool Recolour(gint32 drawable, std::string& error)
{
    const std::string path = kit::ModulePath(kit::BinaryFolder(reinterpret_cast<const void*>(&Query)));
    std::unique_ptr<kit::FilterModule> module = kit::FilterModule::Load(path, error);
    if (!module) {
        error = "cannot load the filter module " + path + ": " + error;
        return false;
    }
    gint x, y, width, height;
    if (!gimp_drawable_mask_intersect(drawable, &x, &y, &width, &height))
        return true;  // the selection misses this drawable: nothing to do
    kit::BandFilter filter;
    if (!filter.Start(*module, std::max(1u, g_get_num_processors()), error)) {
        error = path + ": " + error;
        return false;
    }
    const bool alpha = gimp_drawable_has_alpha(drawable);
    const kit::PixelLayout layout = alpha ? kit::PixelLayout::kBgra : kit::PixelLayout::kBgr;
    const Babl* format = FilterFormat(drawable, alpha);
    const size_t stride = alpha ? size_t(width) * 4 : kit::FilterStride(width);
    const int rows = int(kit::StripRows(stride, size_t(height)));
    std::vector<uint8_t> strip(stride * size_t(rows));

    GeglBuffer* source = gimp_drawable_get_buffer(drawable);
    GeglBuffer* shadow = gimp_drawable_get_shadow_buffer(drawable);
    gimp_progress_init("Tarnvik Blue");
    for (int row = 0; row < height; row += rows) {
        const int count = std::min(rows, height - row);
        const GeglRectangle rect = {x, y + row, width, count};
        gegl_buffer_get(source, &rect, 1.0, format, strip.data(), gint(stride), GEGL_ABYSS_NONE);
        if (!filter.Recolour(strip.data(), stride, layout, width, count, error))
            break;
        gegl_buffer_set(shadow, &rect, 0, format, strip.data(), gint(stride));
        gimp_progress_update(double(row + count) / height);
    }
    g_object_unref(source);
    g_object_unref(shadow);  // flushes the shadow buffer to GIMP
    if (!error.empty()) {
        gimp_progress_end();
        return false;
    }
    // One undo step, limited to the selection (and blended by it where it is partial).
    gimp_drawable_merge_shadow(drawable, TRUE);
    gimp_drawable_update(drawable, x, y, width, height);
    gimp_progress_end();
    return true;
}

void Run(const gchar* name, gint count, const GimpParam* params, gint* returnCount, GimpParam** returns)
{
    static GimpParam values[1];
    *returns = values;
    *returnCount = 1;
    values[0].type = GIMP_PDB_STATUS;
    values[0].data.d_status = GIMP_PDB_SUCCESS;
    // A failure is a message and a failed status, never a crash: GIMP and the script go on.
    auto fail = [&](GimpPDBStatusType status, const std::string& text) {
        gimp_message(text.c_str());  // GIMP names the plug-in before it
        values[0].data.d_status = status;
    };
    if (strcmp(name, kProcedure) != 0 || count != 3) {
        fail(GIMP_PDB_CALLING_ERROR, "called with the wrong arguments");
        return;
    }
    gegl_init(nullptr, nullptr);
    // No settings: interactive, non-interactive and last-values runs all do the same.
    const GimpRunMode mode = GimpRunMode(params[0].data.d_int32);
    const gint32 drawable = params[2].data.d_drawable;
    std::string error;
    if (!gimp_item_is_drawable(drawable) || !gimp_drawable_is_rgb(drawable))
        fail(GIMP_PDB_EXECUTION_ERROR, "works on RGB and RGBA layers only");
    else if (!Recolour(drawable, error))
        fail(GIMP_PDB_EXECUTION_ERROR, error);
    else if (mode != GIMP_RUN_NONINTERACTIVE)
        gimp_displays_flush();
}

} // namespace

const GimpPlugInInfo PLUG_IN_INFO = {nullptr, nullptr, Query, Run};

MAIN()
