// Saving: libvips writes a temporary file, which the shared rules move into place, or writes
// standard output.
#include "save.h"

#include <poll.h>
#include <signal.h>
#include <string.h>

#include <exception>

#include "failure_watch.h"
#include "folder_save.h"
#include "remembering_target.h"
#include "rules/file_rules.h"
#include "rules/memory_budget.h"

namespace tarnvik::pipeline {
namespace {

// A GLib signal handler: nothing may be thrown through libvips. A progress line that cannot be
// drawn for want of memory is not worth failing the file for.
void ReportProgress(VipsImage*, VipsProgress* progress, const ProgressFunction* report)
{
    try {
        const VipsImage* image = progress->im;
        const uint64_t width = image != nullptr && image->Xsize > 0 ? uint64_t(image->Xsize) : 1;
        (*report)(progress->percent, uint64_t(progress->npels) / width, image != nullptr ? uint64_t(image->Ysize) : 0);
    } catch (const std::exception&) {
    }
}

// Runs `write`, libvips' saver on the image it is given (`image`, watched for failed regions),
// with progress reported, and decides whether it succeeded; `error` says why not, and
// `inputFailed` (when given) whether a region of the image failed rather than the writing.
bool Write(VipsImage* image, const ProgressFunction& progress, const std::function<int(VipsImage*)>& write,
           std::string& error, bool* inputFailed = nullptr)
{
    Ref watched(WatchFailures(image));
    if (watched.get() == nullptr) {
        error = TakeVipsError();
        return false;
    }
    // libvips signals progress on the image that asked for it first, which a pipeline's later
    // images inherit (the loader's output asks for it): the handler goes where the signal does.
    VipsImage* signalling = nullptr;
    if (progress) {
        vips_image_set_progress(watched.get(), TRUE);
        signalling = watched.get()->progress_signal != nullptr ? watched.get()->progress_signal : watched.get();
        g_signal_connect(signalling, "eval", G_CALLBACK(ReportProgress), const_cast<ProgressFunction*>(&progress));
    }
    const bool written = write(watched.get()) == 0;
    // A region that failed fails the file, even where libvips reports the write as done, and
    // its reason is this image's own: libvips' error record may hold others' by now.
    std::string failure;
    const bool regionFailed = RegionFailed(watched.get(), failure);
    if (progress)
        g_signal_handlers_disconnect_by_func(signalling, reinterpret_cast<gpointer>(ReportProgress),
                                             const_cast<ProgressFunction*>(&progress));
    if (written && !regionFailed)
        return true;
    const std::string said = TakeVipsError();
    error = regionFailed ? failure : said;
    if (inputFailed != nullptr)
        *inputFailed = regionFailed;
    return false;
}

// libvips 8.14's JPEG 2000 saver and Deep Zoom's zip writer never end when a write fails (see
// remembering_target.h): they write through a target that never fails them. Deep Zoom's folders
// ([container=fs]) are written file by file by libvips itself.
bool ThroughRememberingTarget(const SaverTraits& saver, const std::string& options)
{
    std::string lower = options;
    for (char& c : lower)
        c = char(tolower(static_cast<unsigned char>(c)));
    return saver.name == "jp2ksave" ||
           (saver.name == "dzsave" && lower.find("container=fs") == std::string::npos);
}

// Writes `path` through a RememberingTarget with the target form of `saver`, and the options a
// file name would have given it (a Deep Zoom zip names its insides after the file).
bool WriteThroughTarget(VipsImage* image, const SaverTraits& saver, const std::string& path,
                        const std::string& options, const ProgressFunction& progress, std::string& error,
                        bool& inputFailed)
{
    RememberingTarget out(path);
    std::string reason;
    if (out.get() == nullptr) {
        out.Close(reason);
        error = "cannot write " + path + ": " + reason;
        return false;
    }
    const std::string base = path.substr(path.find_last_of('/') + 1);
    const size_t dot = base.find_last_of('.');
    const bool szi = dot != std::string::npos && g_ascii_strcasecmp(base.c_str() + dot, ".szi") == 0;
    const bool written = Write(image, progress, [&](VipsImage* watched) {
        VipsOperation* operation = vips_operation_new((saver.name + "_target").c_str());
        if (operation == nullptr)
            return -1;
        g_object_set(operation, "in", watched, "target", out.get(), nullptr);
        if (saver.name == "dzsave")
            g_object_set(operation, "basename", base.substr(0, dot).c_str(), "container",
                         szi ? VIPS_FOREIGN_DZ_CONTAINER_SZI : VIPS_FOREIGN_DZ_CONTAINER_ZIP, nullptr);
        const std::string optionText = options.size() >= 2 ? options.substr(1, options.size() - 2) : "";
        if (vips_object_set_from_string(VIPS_OBJECT(operation), optionText.c_str()) != 0 ||
            vips_cache_operation_buildp(&operation) != 0) {
            vips_object_unref_outputs(VIPS_OBJECT(operation));
            g_object_unref(operation);
            return -1;
        }
        vips_object_unref_outputs(VIPS_OBJECT(operation));
        g_object_unref(operation);
        return 0;
    }, error, &inputFailed);
    if (!out.Close(reason)) {
        error = "cannot write " + path + ": " + reason;
        return false;
    }
    return written;
}

// libvips' saver writing `image` to the file `name`. A saver that writes its pieces as files of
// its own (Deep Zoom's folders) can report a piece it could not write only in libvips' error
// record (its thread pool may end before the failed piece says so), read for that saver alone.
int WriteFile(VipsImage* image, const std::string& name, bool piecesOfItsOwn)
{
    if (!piecesOfItsOwn)
        return vips_image_write_to_file(image, name.c_str(), nullptr);
    vips_error_clear();
    return vips_image_write_to_file(image, name.c_str(), nullptr) == 0 && vips_error_buffer()[0] == '\0' ? 0 : -1;
}

// True when `fd` is a pipe whose reading end has been closed.
bool ReaderHasGone(int fd)
{
    pollfd out = {fd, POLLOUT, 0};
    return poll(&out, 1, 0) == 1 && (out.revents & POLLERR) != 0;
}

// `image` encoded whole in `format` into `encoded`.
bool Encode(VipsImage* image, const char* format, const ProgressFunction& progress, std::string& encoded,
            std::string& error)
{
    void* bytes = nullptr;
    size_t length = 0;
    const bool saved =
        Write(image, progress,
              [&](VipsImage* watched) { return vips_image_write_to_buffer(watched, format, &bytes, &length, nullptr); },
              error);
    if (saved)
        encoded.assign(static_cast<const char*>(bytes), length);
    g_free(bytes);  // set also when only a strip failed
    return saved;
}

// Writes `bytes` whole to `target` and ends it.
bool WriteAll(VipsTarget* target, const std::string& bytes, std::string& error)
{
    if (vips_target_write(target, bytes.data(), bytes.size()) == 0 && vips_target_end(target) == 0)
        return true;
    error = TakeVipsError();
    return false;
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
    const bool remembering = ThroughRememberingTarget(saver, saverOptions);
    const auto write = [&](const std::string& temporary, std::string& failure) {
        const std::string name = temporary + saverOptions;
        bool inputFailed = false;
        const bool written =
            remembering ? WriteThroughTarget(image, saver, temporary, saverOptions, progress, failure, inputFailed)
                        : Write(image, progress,
                                [&](VipsImage* watched) { return WriteFile(watched, name, saver.namesPieces); },
                                failure, &inputFailed);
        if (written)
            return true;
        // The temporary name means nothing to the user: say which file it stands for, and name it
        // where libvips' reason for a failed write does not (a failed input is the input's).
        for (size_t at = failure.find(temporary); at != std::string::npos; at = failure.find(temporary, at))
            failure.replace(at, temporary.size(), target);
        if (!inputFailed && failure.find(target) == std::string::npos)
            failure = "cannot write " + target + ": " + failure;
        return false;
    };
    if (saver.namesPieces)
        return SaveThroughFolder(target, write, error);
    return rules::WriteThroughTemporary(target, extension, write, error);
}

bool SaveToStandardOutput(VipsImage* image, const std::string& format, uint64_t budgetBytes,
                          const ProgressFunction& progress, std::string& error)
{
    // A reader that stops early (`| head -c 100`) would end the process by SIGPIPE without a word:
    // the write fails instead, and the line says why.
    signal(SIGPIPE, SIG_IGN);
    VipsTarget* target = vips_target_new_to_descriptor(1);
    if (target == nullptr) {
        error = TakeVipsError();
        return false;
    }
    // libtiff reads back and rewrites what it has written, which neither a pipe nor a file opened
    // only for writing allows: a TIFF is made in memory, within the budget, and then written.
    const char* saver = vips_foreign_find_save_target(format.c_str());
    if (saver == nullptr)
        vips_error_clear();
    std::string encoded;
    const bool saved =
        saver != nullptr && strcmp(saver, "VipsForeignSaveTiffTarget") == 0
            ? rules::PieceWithinBudget("whole TIFF file for standard output", uint64_t(VIPS_IMAGE_SIZEOF_IMAGE(image)),
                                       budgetBytes, error) &&
                  Encode(image, format.c_str(), progress, encoded, error) && WriteAll(target, encoded, error)
            : Write(image, progress,
                    [&](VipsImage* watched) { return vips_image_write_to_target(watched, format.c_str(), target, nullptr); },
                    error);
    g_object_unref(target);
    if (!saved && ReaderHasGone(1))
        error = "standard output was closed before the whole image was written";
    return saved;
}

bool SaveToBuffer(VipsImage* image, const char* format, std::string& encoded, std::string& error)
{
    return Encode(image, format, nullptr, encoded, error);
}

} // namespace tarnvik::pipeline
