// What every part of the libvips pipeline uses: image references that drop themselves, and
// libvips' errors as one line.
#ifndef TARNVIK_COMMAND_VIPS_SUPPORT_H
#define TARNVIK_COMMAND_VIPS_SUPPORT_H

#include <string>

#include <vips/vips.h>

namespace pipeline {

// Drops a VipsImage reference when it goes out of scope.
class Ref {
public:
    explicit Ref(VipsImage* image = nullptr) : image_(image) {}
    ~Ref() { Reset(nullptr); }
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    VipsImage* get() const { return image_; }
    VipsImage** out() { Reset(nullptr); return &image_; }
    void Reset(VipsImage* image)
    {
        if (image_)
            g_object_unref(image_);
        image_ = image;
    }

private:
    VipsImage* image_;
};

// Everything libvips said since the last call, as one line; its last warning when it said
// nothing else (libpng reports a bad chunk only as a warning).
std::string TakeVipsError();

// Keeps libvips' warnings for TakeVipsError instead of printing them; ForgetWarnings clears.
void KeepWarning(const gchar* domain, GLogLevelFlags level, const gchar* message, gpointer data);
void ForgetWarnings();

} // namespace pipeline

#endif
