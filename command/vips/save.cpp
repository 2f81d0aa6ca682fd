// Saving: libvips writes the temporary, the shared rules move it into place.
#include "save.h"

#include <string.h>

#include <exception>

#include "file_rules.h"

namespace pipeline {
namespace {

// A GLib signal handler: nothing may be thrown through libvips. A progress line that cannot be
// drawn for want of memory is not worth failing the file for.
void ReportProgress(VipsImage*, VipsProgress* progress, const ProgressFunction* report)
{
    try {
        (*report)(progress->percent);
    } catch (const std::exception&) {
    }
}

} // namespace

bool Save(VipsImage* image, const std::string& output, const ProgressFunction& progress, std::string& error)
{
    char* file = vips_filename_get_filename(output.c_str());
    char* options = vips_filename_get_options(output.c_str());
    const std::string target = file, saverOptions = options;
    // The temporary ends in the target's extension: libvips picks the saver by name.
    const std::string extension = strrchr(file, '.') ? strrchr(file, '.') : "";
    g_free(file);
    g_free(options);
    return rules::WriteThroughTemporary(target, extension, [&](const std::string& temporary, std::string& failure) {
        if (progress) {
            vips_image_set_progress(image, TRUE);
            g_signal_connect(image, "eval", G_CALLBACK(ReportProgress), const_cast<ProgressFunction*>(&progress));
        }
        vips_error_clear();
        // libvips 8.14 can report success although a worker's strip failed (a race in its thread
        // pool: seen on truncated PNGs, about one run in three under ASan). The failed strip always
        // leaves its reason in the error buffer, so a save that leaves one there has failed.
        const bool saved = vips_image_write_to_file(image, (temporary + saverOptions).c_str(), nullptr) == 0 &&
                           vips_error_buffer()[0] == '\0';
        if (progress)
            g_signal_handlers_disconnect_by_func(image, reinterpret_cast<gpointer>(ReportProgress),
                                                 const_cast<ProgressFunction*>(&progress));
        if (saved)
            return true;
        failure = TakeVipsError();
        // The temporary name means nothing to the user: say which file it stands for.
        for (size_t at = failure.find(temporary); at != std::string::npos; at = failure.find(temporary, at))
            failure.replace(at, temporary.size(), target);
        return false;
    }, error);
}

} // namespace pipeline
