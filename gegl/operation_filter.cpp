// The GEGL operation's process step: the module is loaded once, from the folder `tarnvik` beside
// the operation's own folder (GEGL loads every library under its own folders as an operation),
// else from the package's module folder.
#include "operation_filter.h"

#include <mutex>
#include <string>

#include "buffer_recolour.h"
#include "resident_module.h"

namespace tarnvik {
namespace {

// GEGL keeps operation modules loaded for the life of the process. ../tarnvik/ is where `make
// gimp-install` puts the module, and the package's folder as well.
const kit::ResidentModule& SharedModule()
{
    return kit::LoadResidentModule(reinterpret_cast<const void*>(&tarnvik_blue_process),
                                   {"../tarnvik/", TARNVIK_SYSTEM_MODULE_PLACE});
}

void WarnOnce(const std::string& error)
{
    static std::once_flag once;
    std::call_once(once, [&] { g_warning("tarnvik:blue: %s; the pixels pass through unchanged", error.c_str()); });
}

} // namespace
} // namespace tarnvik

const Babl* tarnvik_blue_work_format(const Babl* source) { return tarnvik::gegl::WorkFormat(source); }

gboolean tarnvik_blue_process(GeglBuffer* input, GeglBuffer* output, const GeglRectangle* roi, int level,
                              const Babl* format)
{
    try {
        using namespace tarnvik;
        const kit::ResidentModule& loaded = SharedModule();
        std::string error = loaded.error;
        // GEGL already runs this step on its own threads, one region each: one thread here.
        kit::StripRecolourer filter;
        if (loaded.module && filter.Start(*loaded.module, 1, error) &&
            gegl::Recolour(input, output, *roi, level, format, filter, nullptr, nullptr, error))
            return TRUE;
        WarnOnce(error);
    } catch (...) {
        // Only memory can run out here (the module's path, an error text); GEGL must not see it.
    }
    gegl_buffer_copy(input, roi, GEGL_ABYSS_NONE, output, roi);
    return TRUE;
}
