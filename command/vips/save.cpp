// Saving: libvips writes a temporary file, which the shared rules move into place, or writes
// standard output.
#include "save.h"

#include <string.h>

#include <exception>

#include "folder_save.h"
#include "rules/file_rules.h"

namespace tarnvik::pipeline {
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

// Runs `write` (libvips' saver on `image`), with progress reported, and decides whether it
// succeeded; `error` says why not.
bool Write(VipsImage* image, const ProgressFunction& progress, const std::function<int()>& write, std::string& error)
{
    if (progress) {
        vips_image_set_progress(image, TRUE);
        g_signal_connect(image, "eval", G_CALLBACK(ReportProgress), const_cast<ProgressFunction*>(&progress));
    }
    vips_error_clear();
    // libvips 8.14 can report success although a worker's strip failed (a race in its thread
    // pool: seen on truncated PNGs, about one run in three under ASan). The failed strip always
    // leaves its reason in the error buffer, so a save that leaves one there has failed.
    const bool saved = write() == 0 && vips_error_buffer()[0] == '\0';
    if (progress)
        g_signal_handlers_disconnect_by_func(image, reinterpret_cast<gpointer>(ReportProgress),
                                             const_cast<ProgressFunction*>(&progress));
    if (!saved)
        error = TakeVipsError();
    return saved;
}

} // namespace

bool Save(VipsImage* image, const SaverTraits& saver, const std::string& output, const ProgressFunction& progress,
          std::string& error)
{
    char* file = vips_filename_get_filename(output.c_str());
    char* options = vips_filename_get_options(output.c_str());
    const std::string target = file, saverOptions = options;
    // The temporary ends in the target's extension: libvips picks the saver by name.
    const std::string extension = strrchr(file, '.') ? strrchr(file, '.') : "";
    g_free(file);
    g_free(options);
    const auto write = [&](const std::string& temporary, std::string& failure) {
        const std::string name = temporary + saverOptions;
        if (Write(image, progress, [&] { return vips_image_write_to_file(image, name.c_str(), nullptr); }, failure))
            return true;
        // The temporary name means nothing to the user: say which file it stands for.
        for (size_t at = failure.find(temporary); at != std::string::npos; at = failure.find(temporary, at))
            failure.replace(at, temporary.size(), target);
        return false;
    };
    if (saver.namesPieces)
        return SaveThroughFolder(target, write, error);
    return rules::WriteThroughTemporary(target, extension, write, error);
}

bool SaveToStandardOutput(VipsImage* image, const std::string& format, const ProgressFunction& progress,
                          std::string& error)
{
    VipsTarget* target = vips_target_new_to_descriptor(1);
    if (target == nullptr) {
        error = TakeVipsError();
        return false;
    }
    const bool saved =
        Write(image, progress, [&] { return vips_image_write_to_target(image, format.c_str(), target, nullptr); }, error);
    g_object_unref(target);
    return saved;
}

bool SaveToBuffer(VipsImage* image, const char* format, std::string& encoded, std::string& error)
{
    void* bytes = nullptr;
    size_t length = 0;
    const bool saved =
        Write(image, nullptr, [&] { return vips_image_write_to_buffer(image, format, &bytes, &length, nullptr); }, error);
    if (saved)
        encoded.assign(static_cast<const char*>(bytes), length);
    g_free(bytes);  // set also when only a strip failed
    return saved;
}

} // namespace tarnvik::pipeline
