// A libvips target over the temporary file that takes every byte a saver hands it, even after a
// write has failed, and remembers the failure. Some savers of libvips 8.14 never end when a write
// fails: the JPEG 2000 saver tells openjpeg that 0 bytes went out, and openjpeg tries again
// forever; the Deep Zoom zip writer deadlocks while it reports the error.
#ifndef TARNVIK_COMMAND_VIPS_REMEMBERING_TARGET_H
#define TARNVIK_COMMAND_VIPS_REMEMBERING_TARGET_H

#include <mutex>
#include <string>

#include <vips/vips.h>

namespace tarnvik::pipeline {

class RememberingTarget {
public:
    // Opens `path` (the temporary made for it, or a new file in a temporary folder) for writing
    // from its start.
    explicit RememberingTarget(const std::string& path);
    ~RememberingTarget();
    RememberingTarget(const RememberingTarget&) = delete;
    RememberingTarget& operator=(const RememberingTarget&) = delete;

    // Null when the file could not be opened (Close says why).
    VipsTarget* get() const { return target_; }
    // Closes the file: false, with the system's reason for the first failed write (or the open,
    // or the close), when any failed.
    bool Close(std::string& error);

private:
    static gint64 Write(VipsTargetCustom*, const void* data, gint64 length, RememberingTarget* self);
    static gint64 Seek(VipsTargetCustom*, gint64 offset, int whence, RememberingTarget* self);

    // Savers may write from a thread of their own (the Deep Zoom zip writer) while the save ends
    // on another: the file position and the failure are kept under one lock.
    std::mutex lock_;
    int fd_ = -1;
    int failure_ = 0;  // errno of the first failure
    VipsTarget* target_ = nullptr;
};

} // namespace tarnvik::pipeline

#endif
