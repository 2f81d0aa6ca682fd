// The screen around a GIF frame: Wine's decoder gives only the frame's own rectangle.
#include "screen_placement.h"

#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <new>

#include "source_wrapper.h"

namespace tarnvik::pipeline {
namespace {

// Presents a frame as part of a larger canvas without ever building that canvas in memory. Each
// CopyPixels call checks the request, zeroes the rows it covers, intersects them with the frame's
// rectangle and has the wrapped source write the overlap straight into the caller's buffer. Sizes
// and offsets are in pixels; only buffer positions use the bytes per pixel.
class ScreenPlacement final : public SourceWrapper {
public:
    ScreenPlacement(IWICBitmapSource* frame, unsigned bytes, UINT width, UINT height, UINT left, UINT top)
        : SourceWrapper(frame), bytes_(bytes), width_(width), height_(height), left_(left), top_(top)
    {
    }

    HRESULT STDMETHODCALLTYPE GetSize(UINT* width, UINT* height) override
    {
        if (width == nullptr || height == nullptr)
            return E_POINTER;
        *width = width_;
        *height = height_;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE CopyPixels(const WICRect* rect, UINT stride, UINT size, BYTE* out) override
    {
        const WICRect area = rect != nullptr ? *rect : WICRect{0, 0, INT(width_), INT(height_)};
        // The sums are 64-bit so that a large offset plus a large width cannot wrap round and
        // pass.
        if (out == nullptr || area.X < 0 || area.Y < 0 || area.Width < 0 || area.Height < 0 ||
            uint64_t(area.X) + uint64_t(area.Width) > width_ || uint64_t(area.Y) + uint64_t(area.Height) > height_)
            return E_INVALIDARG;
        if (area.Width == 0 || area.Height == 0)
            return S_OK;
        const uint64_t rowBytes = uint64_t(area.Width) * bytes_;
        // The last row needs no padding: 10 pixels of 4 bytes, 3 rows at stride 44, need 2 * 44 +
        // 40 = 128 bytes.
        if (stride < rowBytes || size < uint64_t(stride) * uint64_t(area.Height - 1) + rowBytes)
            return E_INVALIDARG;
        for (INT y = 0; y < area.Height; ++y)
            memset(out + size_t(y) * stride, 0, size_t(rowBytes));
        UINT frameWidth = 0, frameHeight = 0;
        HRESULT hr = source_->GetSize(&frameWidth, &frameHeight);
        if (FAILED(hr))
            return hr;
        // The part of the asked-for area that the frame covers, in the frame's coordinates.
        const int64_t x0 = std::max<int64_t>(area.X, left_), y0 = std::max<int64_t>(area.Y, top_);
        const int64_t x1 = std::min<int64_t>(int64_t(area.X) + area.Width, int64_t(left_) + frameWidth);
        const int64_t y1 = std::min<int64_t>(int64_t(area.Y) + area.Height, int64_t(top_) + frameHeight);
        // No overlap, so the zeroed rows are already the whole answer.
        if (x0 >= x1 || y0 >= y1)
            return S_OK;
        const WICRect inFrame = {INT(x0 - left_), INT(y0 - top_), INT(x1 - x0), INT(y1 - y0)};
        // With the area at (0, 10), the frame at (5, 12) and 4-byte pixels, the frame's pixel (0,
        // 0) lands 2 rows and 20 bytes in. The size passed on shrinks by that offset.
        BYTE* at = out + size_t(y0 - area.Y) * stride + size_t(x0 - area.X) * bytes_;
        return source_->CopyPixels(&inFrame, stride, UINT(size - (at - out)), at);
    }

private:
    unsigned bytes_;
    UINT width_, height_, left_, top_;
};

} // namespace

IWICBitmapSource* PlaceOnScreen(IWICBitmapSource* frame, unsigned bytesPerPixel, UINT screenWidth, UINT screenHeight,
                                UINT left, UINT top)
{
    return new (std::nothrow) ScreenPlacement(frame, bytesPerPixel, screenWidth, screenHeight, left, top);
}

} // namespace tarnvik::pipeline
