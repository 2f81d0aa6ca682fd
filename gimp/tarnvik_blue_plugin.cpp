// plug-in-tarnvik-blue: the Tarnvik filter inside GIMP 2.10. The plug-in loads the module beside
// it (or the one TARNVIK_MODULE names) through CreateInstance, and recolours the selected part
// of the drawable strip by strip through GEGL buffers and the shadow buffer, as GIMP filters do.
#include <libgimp/gimp.h>
#include <malloc.h>
#include <string.h>

#include <algorithm>
#include <memory>
#include <string>

#include "buffer_recolour.h"
#include "filter_module.h"

namespace tarnvik {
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
        "alpha are left unchanged. The filter works on 8-bit values: in 16-bit, 32-bit and "
        "floating-point images the colours it changes come out in 256 levels, and values above 1.0 "
        "come out as 1.0, while alpha and the pixels it leaves unchanged keep their precision. "
        "Layer groups and layers whose pixels are locked are refused. The plug-in loads Tarnvik.so "
        "from its own folder, or the module that the TARNVIK_MODULE environment variable names.",
        "Tarnvik developers", "Tarnvik developers", "2026", "Tarnvik _Blue", "RGB*", GIMP_PLUGIN,
        G_N_ELEMENTS(arguments), 0, arguments, nullptr);
    // Without its menu entry the procedure still serves scripts; GIMP's log should say why.
    if (!gimp_plugin_menu_register(kProcedure, "<Image>/Colors"))
        g_warning("%s: no menu entry under Colors: %s", kProcedure, gimp_get_pdb_error());
}

// `what` and, when GIMP said why, GIMP's own words.
std::string WithPdbError(const std::string& what)
{
    const gchar* why = gimp_get_pdb_error();
    return why != nullptr && *why != '\0' ? what + ": " + why : what;
}

// Why `drawable` cannot be recoloured, in the way GIMP's own filters refuse; empty when it can.
std::string Refusal(gint32 drawable)
{
    if (!gimp_item_is_drawable(drawable))
        return "the item given is not a layer, mask or channel";
    gchar* raw = gimp_item_get_name(drawable);
    const std::string name = std::string("'") + (raw != nullptr ? raw : "?") + "'";
    g_free(raw);
    if (gimp_item_is_group(drawable))
        return "cannot change " + name + ": it is a layer group";
    if (gimp_item_get_lock_content(drawable))
        return "cannot change " + name + ": its pixels are locked";
    if (!gimp_drawable_is_rgb(drawable))
        return "works on RGB and RGBA layers only";
    return "";
}

// The walk's progress: each strip goes to GIMP as soon as it is done, so that the plug-in never
// holds more than about a strip of the result, and the progress bar moves.
struct Progress {
    GeglBuffer* shadow;
    int height;
    bool shown;  // false once GIMP has no progress bar for us: the pixels matter, the bar does not
};

bool StripDone(void* context, int rowsDone, std::string&)
{
    Progress& progress = *static_cast<Progress*>(context);
    gegl_buffer_flush(progress.shadow);
    if (progress.shown)
        progress.shown = gimp_progress_update(double(rowsDone) / progress.height);
    return true;
}

// Recolours the part of `drawable` that the selection covers; false, with `error` set, when the
// module cannot be used or GIMP refuses a step.
bool Recolour(gint32 drawable, std::string& error)
{
    // Beside the plug-in as `make gimp-install` puts it, else the package's module folder.
    std::string path;
    std::unique_ptr<kit::FilterModule> module =
        kit::LoadModuleBeside(reinterpret_cast<const void*>(&Query), error, {"", TARNVIK_SYSTEM_MODULE_PLACE}, &path);
    if (!module)
        return false;
    gint x, y, width, height;
    if (!gimp_drawable_mask_intersect(drawable, &x, &y, &width, &height))
        return true;  // the selection misses this drawable: nothing to do
    // The pixel work is under a tenth of the time (24 MP: about 0.04 s on four threads, no less on
    // fifteen); moving tiles to and from GIMP, which libgimp does on this thread, is the rest.
    kit::StripRecolourer filter;
    if (!filter.Start(*module, std::min(4u, g_get_num_processors()), error)) {
        error = path + ": " + error;
        return false;
    }
    const Babl* own = gimp_drawable_get_format(drawable);
    GeglBuffer* source = gimp_drawable_get_buffer(drawable);
    GeglBuffer* shadow = gimp_drawable_get_shadow_buffer(drawable);
    bool done = own != nullptr && source != nullptr && shadow != nullptr;
    if (!done) {
        error = WithPdbError("GIMP gave no pixels of the drawable");
    } else {
        Progress progress = {shadow, height, bool(gimp_progress_init("Tarnvik Blue"))};
        const GeglRectangle rect = {x, y, width, height};
        done = gegl::Recolour(source, shadow, rect, 0, gegl::WorkFormat(own), filter, StripDone, &progress, error);
        if (progress.shown)
            gimp_progress_end();  // a bar that does not close is GIMP's to mend, not a failed filter
    }
    if (source != nullptr)
        g_object_unref(source);
    if (shadow != nullptr)
        g_object_unref(shadow);  // flushes what is left of the shadow buffer to GIMP
    // One undo step, limited to the selection (and blended by it where it is partial).
    if (done && !gimp_drawable_merge_shadow(drawable, TRUE)) {
        error = WithPdbError("GIMP did not take the result");
        done = false;
    }
    if (done && !gimp_drawable_update(drawable, x, y, width, height)) {
        error = WithPdbError("GIMP did not redraw the result");
        done = false;
    }
    return done;
}

// GEGL as far as this plug-in uses it: buffers. Its operation modules (a quarter of a second and
// 25 MB to load, none of them used here) stay unloaded; babl's conversion cache stays unread (on
// start it builds lookup tables of hundreds of MB for conversions GIMP made, not ours); and the
// tile cache holds a few strips rather than GIMP's whole setting, since each tile is read once
// and written once. Freed tile memory stays with malloc (see malloc_trim below).
void StartGegl()
{
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
    g_setenv("GEGL_PATH", "", TRUE);
    g_setenv("BABL_INHIBIT_CACHE", "1", TRUE);
    gegl_init(nullptr, nullptr);
    g_object_set(gegl_config(), "tile-cache-size", guint64(16) << 20, nullptr);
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
        gimp_message(text.c_str());  // GIMP names the plug-in before it; nothing to do if it cannot
        values[0].data.d_status = status;
    };
    if (strcmp(name, kProcedure) != 0 || count != 3) {
        fail(GIMP_PDB_CALLING_ERROR, "called with the wrong arguments");
        return;
    }
    StartGegl();
    // No settings: interactive, non-interactive and last-values runs all do the same.
    const GimpRunMode mode = GimpRunMode(params[0].data.d_int32);
    const gint32 drawable = params[2].data.d_drawable;
    try {
        std::string error = Refusal(drawable);
        if (!error.empty())
            fail(GIMP_PDB_EXECUTION_ERROR, error);
        else if (!Recolour(drawable, error))
            fail(GIMP_PDB_EXECUTION_ERROR, error);
        else if (mode != GIMP_RUN_NONINTERACTIVE && !gimp_displays_flush())
            fail(GIMP_PDB_EXECUTION_ERROR, WithPdbError("GIMP did not show the result"));
    } catch (...) {
        // Only memory for texts (names, paths, messages) can run out here; libgimp must not see it.
        values[0].data.d_status = GIMP_PDB_EXECUTION_ERROR;
    }
}

} // namespace
} // namespace tarnvik

// GEGL hands freed memory back to the system (malloc_trim) each time it trims its tile cache,
// which here is all the time: every next tile then faults in fresh pages, 37,000 faults and a
// sixth of the run for a 24-megapixel layer. The plug-in's memory is bounded by that cache and
// it exits when done, so it keeps what it freed for the next tiles (7,000 faults).
extern "C" int malloc_trim(size_t) noexcept { return 0; }

const GimpPlugInInfo PLUG_IN_INFO = {nullptr, nullptr, tarnvik::Query, tarnvik::Run};

MAIN()
