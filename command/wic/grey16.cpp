// 16-bit grey narrowed to 8 bits by the high byte of each sample, as libvips, and so the Linux
// command, does. Wine's converters read 16bppGray as linear light and re-encode it as sRGB,
// which lifts every mid-tone (a sample of 41695 comes out 209, not 162), so the pipeline does
// not hand this one format to them.
#include "grey16.h"

#include <stdint.h>

#include <new>
#include <vector>

#include "source_wrapper.h"

namespace tarnvik::pipeline {

namespace {

class Grey16ToGrey8 final : public SourceWrapper {
public:
    explicit Grey16ToGrey8(IWICBitmapSource* source) : SourceWrapper(source) {}

    HRESULT STDMETHODCALLTYPE GetPixelFormat(WICPixelFormatGUID* format) override
    {
        if (format == nullptr)
            return E_POINTER;
        *format = GUID_WICPixelFormat8bppGray;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE CopyPixels(const WICRect* rect, UINT stride, UINT size, BYTE* out) override
    {
        WICRect area;
        const HRESULT sized = Area(rect, area);
        if (FAILED(sized))
            return sized;
        if (out == nullptr)
            return E_INVALIDARG;
        if (area.Width <= 0 || area.Height <= 0)
            return S_OK;
        const uint64_t rowBytes = uint64_t(area.Width), wideBytes = 2 * rowBytes * uint64_t(area.Height);
        if (stride < rowBytes || size < uint64_t(stride) * uint64_t(area.Height - 1) + rowBytes ||
            wideBytes > UINT32_MAX)
            return E_INVALIDARG;
        const size_t wideStride = size_t(2 * rowBytes);
        try {
            wide_.resize(size_t(wideBytes));
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        // The source checks the rectangle against the image.
        const HRESULT hr = source_->CopyPixels(&area, UINT(wideStride), UINT(wide_.size()), wide_.data());
        if (FAILED(hr))
            return hr;
        // WIC's 16-bit samples are little-endian: the high byte is the second.
        for (INT y = 0; y < area.Height; ++y) {
            const uint8_t* in = &wide_[size_t(y) * wideStride];
            BYTE* row = out + size_t(y) * stride;
            for (size_t x = 0; x < size_t(rowBytes); ++x)
                row[x] = in[2 * x + 1];
        }
        return S_OK;
    }

private:
    std::vector<uint8_t> wide_;
};

} // namespace

IWICBitmapSource* NarrowGrey16(IWICBitmapSource* source) { return new (std::nothrow) Grey16ToGrey8(source); }

} // namespace tarnvik::pipeline
