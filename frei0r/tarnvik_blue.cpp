// tarnvik_blue: the Tarnvik filter as a frei0r filter plug-in, for ffmpeg, GStreamer and MLT.
// Each instance loads the module (TARNVIK_MODULE, else ../tarnvik/ as `make frei0r-install` puts
// it, else the package's module folder) and recolours RGBA frames.
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>

#include "filter_module.h"
#include "row_limits.h"
#include "strip_recolourer.h"

// The header declares C functions without saying so.
extern "C" {
#include <frei0r.h>
}

namespace tarnvik {
namespace {

struct Instance {
    std::unique_ptr<kit::FilterModule> module;
    kit::StripRecolourer filter;  // declared after the module: its objects go before the module does
    int width = 0;
    int height = 0;
};

// frei0r has no way to report errors, so the reason goes to stderr, as the hosts' own lines do.
void Complain(const std::string& text) { fprintf(stderr, "tarnvik_blue: %s\n", text.c_str()); }

Instance* Construct(unsigned int width, unsigned int height)
{
    if (width == 0 || height == 0 || width > kit::kMaxWidth || height > kit::kMaxHeight ||
        uint64_t(width) * height > kit::kMaxPixels) {
        Complain("frames of " + std::to_string(width) + " x " + std::to_string(height) + " pixels are not supported");
        return nullptr;
    }
    std::unique_ptr<Instance> instance(new (std::nothrow) Instance);
    if (!instance) {
        Complain("not enough memory");
        return nullptr;
    }
    std::string path, error;
    instance->module = kit::LoadModuleBeside(reinterpret_cast<const void*>(&Construct), error,
                                             {"../tarnvik/", TARNVIK_SYSTEM_MODULE_PLACE}, &path);
    if (!instance->module) {
        Complain(error);
        return nullptr;
    }
    // The host calls an instance from one thread; its frame goes through passes on all cores.
    if (!instance->filter.Start(*instance->module, std::max(1u, std::thread::hardware_concurrency()), error)) {
        Complain(path + ": " + error);
        return nullptr;
    }
    instance->width = int(width);
    instance->height = int(height);
    return instance.release();
}

} // namespace
} // namespace tarnvik

using tarnvik::Complain;
using tarnvik::Instance;

extern "C" {

int f0r_init() { return 1; }

void f0r_deinit() {}

void f0r_get_plugin_info(f0r_plugin_info_t* info)
{
    info->name = "tarnvik_blue";
    info->author = "Tarnvik developers";
    info->plugin_type = F0R_PLUGIN_TYPE_FILTER;
    info->color_model = F0R_COLOR_MODEL_RGBA8888;
    info->frei0r_version = FREI0R_MAJOR_VERSION;
    info->major_version = 1;
    info->minor_version = 0;
    info->num_params = 0;
    info->explanation = "Gives every pixel the hue 210 degrees (a blue), keeping its HSV saturation and value; "
                        "greys and alpha stay as they are";
}

void f0r_get_param_info(f0r_param_info_t*, int) {}

f0r_instance_t f0r_construct(unsigned int width, unsigned int height)
{
    try {
        return tarnvik::Construct(width, height);
    } catch (const std::exception& failure) {
        Complain(failure.what());
        return nullptr;
    }
}

void f0r_destruct(f0r_instance_t instance) { delete static_cast<Instance*>(instance); }

void f0r_set_param_value(f0r_instance_t, f0r_param_t, int) {}

void f0r_get_param_value(f0r_instance_t, f0r_param_t, int) {}

// Some hosts (MLT) ignore a null from f0r_construct and go on calling the instance's entry
// points with it: each of them accepts null. The frame size died with the instance, so the
// output frame is left to the host; the reason was given when the construction failed.
void f0r_update(f0r_instance_t opaque, double, const uint32_t* inframe, uint32_t* outframe)
{
    if (opaque == nullptr) {
        static std::once_flag once;
        std::call_once(once, [] { Complain("the host runs an instance that could not be made; its output frames are left as they are"); });
        return;
    }
    Instance& instance = *static_cast<Instance*>(opaque);
    const size_t stride = size_t(instance.width) * 4;
    const uint8_t* in = reinterpret_cast<const uint8_t*>(inframe);
    uint8_t* out = reinterpret_cast<uint8_t*>(outframe);
    std::string error;
    bool done = false;
    try {
        done = instance.filter.Recolour(in, stride, out, stride, tarnvik::kit::PixelLayout::kRgba, instance.width,
                                        instance.height, error);
    } catch (const std::exception& failure) {
        error = failure.what();
    }
    if (!done) {
        // The host still shows the output frame: the input, rather than whatever it held.
        Complain(error);
        if (out != in)
            memmove(out, in, stride * size_t(instance.height));
    }
}

} // extern "C"
