// What every part of the libvips pipeline uses: image references that drop themselves, and
// libvips' errors as one line.
#ifndef TARNVIK_COMMAND_VIPS_SUPPORT_H
#define TARNVIK_COMMAND_VIPS_SUPPORT_H

#include <stdint.h>

#include <string>

#include <vips/vips.h>

namespace tarnvik::pipeline {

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

// What TakeVipsError would give now, with libvips' errors left in place.
std::string ErrorsSoFar();

// Keeps libvips' warnings for TakeVipsError instead of printing them; ForgetEarlierMessages,
// called as a file begins, clears them, libvips' errors and the sides DroppedSides would give.
void KeepWarning(const gchar* domain, GLogLevelFlags level, const gchar* message, gpointer data);
void ForgetEarlierMessages();

// A width or height past libvips' coordinate limit is dropped as the header is read (GLib warns
// that the property is out of range, and the image comes out 1 pixel on that side).
// KeepDroppedSide, as GLib's warning handler, notes such sides (and sides of 0 or less, dropped
// the same way) on the thread that reads the header. DroppedSides sets the sides noted since its
// last call to the header's values and leaves the others; true when it set any.
void KeepDroppedSide(const gchar* domain, GLogLevelFlags level, const gchar* message, gpointer data);
bool DroppedSides(uint64_t& width, uint64_t& height);

} // namespace tarnvik::pipeline

#endif
