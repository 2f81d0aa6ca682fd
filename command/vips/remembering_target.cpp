// The remembering target: write(2) on the file, the first failure kept, later bytes dropped.
#include "remembering_target.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

namespace tarnvik::pipeline {

RememberingTarget::RememberingTarget(const std::string& path)
{
    fd_ = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd_ < 0) {
        failure_ = errno;
        return;
    }
    VipsTargetCustom* custom = vips_target_custom_new();
    g_signal_connect(custom, "write", G_CALLBACK(Write), this);
    g_signal_connect(custom, "seek", G_CALLBACK(Seek), this);
    target_ = VIPS_TARGET(custom);
}

RememberingTarget::~RememberingTarget()
{
    std::string ignored;
    Close(ignored);
}

gint64 RememberingTarget::Write(VipsTargetCustom*, const void* data, gint64 length, RememberingTarget* self)
{
    // Once a write has failed the file is lost: the rest is taken and dropped, so that the saver
    // finishes and the file fails with the first reason.
    const std::lock_guard<std::mutex> hold(self->lock_);
    const char* bytes = static_cast<const char*>(data);
    for (gint64 left = length; left > 0 && self->failure_ == 0;) {
        const ssize_t written = write(self->fd_, bytes, size_t(left));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            self->failure_ = written < 0 ? errno : ENOSPC;
            break;
        }
        bytes += written;
        left -= written;
    }
    return length;
}

gint64 RememberingTarget::Seek(VipsTargetCustom*, gint64 offset, int whence, RememberingTarget* self)
{
    // The JPEG 2000 saver goes back to fill in the lengths of what it wrote.
    const std::lock_guard<std::mutex> hold(self->lock_);
    const off_t at = lseek(self->fd_, off_t(offset), whence);
    if (at < 0 && self->failure_ == 0)
        self->failure_ = errno;
    return gint64(at);
}

bool RememberingTarget::Close(std::string& error)
{
    if (target_ != nullptr) {
        g_signal_handlers_disconnect_by_data(target_, this);
        g_object_unref(target_);
        target_ = nullptr;
    }
    const std::lock_guard<std::mutex> hold(lock_);
    if (fd_ >= 0) {
        if (close(fd_) != 0 && failure_ == 0)
            failure_ = errno;
        fd_ = -1;
    }
    if (failure_ != 0)
        error = strerror(failure_);
    return failure_ == 0;
}

} // namespace tarnvik::pipeline
