// tarnvik-blue: the Tarnvik filter in OBS Studio, a video filter for any source or scene. The
// module's green bytes go into a 256 x 256 lookup texture when OBS loads the plug-in; the shader
// (data/tarnvik_blue.effect) does the rest. Without the module (TARNVIK_MODULE, else beside the
// plug-in as the user install puts it, else the package's module folder) it says why in OBS's
// log and passes frames through.
#include <memory>
#include <string>
#include <vector>

#include <obs-module.h>

#include "filter_module.h"
#include "green_lookup.h"

OBS_DECLARE_MODULE()
OBS_MODULE_USE_DEFAULT_LOCALE("tarnvik-blue", "en-US")

namespace {

// Made once, when OBS loads the plug-in; empty when the module could not make it.
std::vector<uint8_t> greenLookup;

struct Filter {
    obs_source_t* context;
    gs_effect_t* effect;      // null when there is nothing to draw with: frames pass through
    gs_texture_t* greenTable;
    gs_eparam_t* greenParam;
};

void Complain(const std::string& text) { blog(LOG_WARNING, "[tarnvik-blue] %s; frames pass through unchanged", text.c_str()); }

const char* FilterName(void*) { return obs_module_text("TarnvikBlue"); }

void DestroyFilter(void* data)
{
    Filter* filter = static_cast<Filter*>(data);
    obs_enter_graphics();
    gs_effect_destroy(filter->effect);
    gs_texture_destroy(filter->greenTable);
    obs_leave_graphics();
    bfree(filter);
}

void* CreateFilter(obs_data_t*, obs_source_t* context)
{
    Filter* filter = static_cast<Filter*>(bzalloc(sizeof(Filter)));
    filter->context = context;
    if (greenLookup.empty())
        return filter;
    char* file = obs_module_file("tarnvik_blue.effect");
    char* errors = nullptr;
    obs_enter_graphics();
    filter->effect = file ? gs_effect_create_from_file(file, &errors) : nullptr;
    if (filter->effect) {
        const uint8_t* levels = greenLookup.data();
        filter->greenTable = gs_texture_create(tarnvik::kit::kGreenLookupSide, tarnvik::kit::kGreenLookupSide, GS_R8, 1,
                                               &levels, 0);
        filter->greenParam = gs_effect_get_param_by_name(filter->effect, "green_table");
        if (!filter->greenTable || !filter->greenParam) {
            gs_effect_destroy(filter->effect);
            filter->effect = nullptr;
        }
    }
    obs_leave_graphics();
    if (!filter->effect)
        Complain(std::string("cannot make the shader or its lookup texture from ") + (file ? file : "tarnvik_blue.effect") +
                 (errors ? std::string(": ") + errors : std::string()));
    bfree(file);
    bfree(errors);
    return filter;
}

// The filter is defined on 8-bit values: the source is drawn in 8-bit sRGB for it.
void RenderFilter(void* data, gs_effect_t*)
{
    Filter* filter = static_cast<Filter*>(data);
    if (!filter->effect) {
        obs_source_skip_video_filter(filter->context);
        return;
    }
    if (!obs_source_process_filter_begin_with_color_space(filter->context, GS_RGBA, GS_CS_SRGB,
                                                          OBS_ALLOW_DIRECT_RENDERING))
        return;
    gs_effect_set_texture(filter->greenParam, filter->greenTable);
    // The texture OBS drew the source into holds colours multiplied by alpha.
    gs_blend_state_push();
    gs_blend_function(GS_BLEND_ONE, GS_BLEND_INVSRCALPHA);
    obs_source_process_filter_end(filter->context, filter->effect, 0, 0);
    gs_blend_state_pop();
}

gs_color_space FilterColorSpace(void*, size_t, const gs_color_space*) { return GS_CS_SRGB; }

} // namespace

bool obs_module_load(void)
{
    std::string error, path;
    std::unique_ptr<tarnvik::kit::FilterModule> module = tarnvik::kit::LoadModuleBeside(
        reinterpret_cast<const void*>(&obs_module_load), error, {"", TARNVIK_SYSTEM_MODULE_PLACE}, &path);
    std::unique_ptr<tarnvik::kit::FilterObject> object = module ? module->Create() : nullptr;
    if (!module) {
        Complain(error);
    } else if (!object) {
        Complain(path + ": the module made no filter object");
    } else if (!tarnvik::kit::MakeGreenLookup(*object, greenLookup, error)) {
        Complain(path + ": " + error);
        greenLookup.clear();
    } else {
        blog(LOG_INFO, "[tarnvik-blue] green lookup made by %s", path.c_str());
    }

    obs_source_info info = {};
    info.id = "tarnvik_blue";
    info.type = OBS_SOURCE_TYPE_FILTER;
    // Not OBS_SOURCE_SRGB: with it OBS would hand the shader linear values and turn what it
    // writes back into sRGB, and the filter works on the sRGB bytes themselves.
    info.output_flags = OBS_SOURCE_VIDEO;
    info.get_name = FilterName;
    info.create = CreateFilter;
    info.destroy = DestroyFilter;
    info.video_render = RenderFilter;
    info.video_get_color_space = FilterColorSpace;
    obs_register_source(&info);
    return true;
}
