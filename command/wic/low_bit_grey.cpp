// Low-bit grey widened here, not by WIC's converter: Wine's reads 2bppGray and 4bppGray as
// linear light and re-encodes them as sRGB, which lifts every mid-tone (85 comes out 156), as
// it does 16-bit grey (grey16.cpp).
#include "low_bit_grey.h"

#include <stdint.h>

#include <new>
#include <vector>

#include "source_wrapper.h"

namespace tarnvik::pipeline {
namespace {

class LowBitGreyToGrey8 final : public SourceWrapper {
public:
    LowBitGreyToGrey8(IWICBitmapSource* source, unsigned bits) : SourceWrapper(source), bits_(bits) {}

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
        if (stride < UINT(area.Width) || size < uint64_t(stride) * uint64_t(area.Height - 1) + uint64_t(area.Width))
            return E_INVALIDARG;
        // Whole bytes from the row's start, so that no sample is split: the left edge is found by bit.
        const uint64_t packedWidth = uint64_t(area.X) + uint64_t(area.Width);
        const uint64_t packedStride = (packedWidth * bits_ + 7) / 8, packedBytes = packedStride * uint64_t(area.Height);
        if (packedBytes > UINT32_MAX)
            return E_INVALIDARG;
        try {
            packed_.resize(size_t(packedBytes));
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        const WICRect rows = {0, area.Y, INT(packedWidth), area.Height};
        const HRESULT hr = source_->CopyPixels(&rows, UINT(packedStride), UINT(packed_.size()), packed_.data());
        if (FAILED(hr))
            return hr;
        const unsigned mask = (1u << bits_) - 1, scale = 255 / mask;
        for (INT y = 0; y < area.Height; ++y) {
            const uint8_t* in = &packed_[size_t(y) * size_t(packedStride)];
            BYTE* row = out + size_t(y) * stride;
            for (INT x = 0; x < area.Width; ++x) {
                const uint64_t bit = uint64_t(area.X + x) * bits_;
                row[x] = BYTE(((in[bit / 8] >> (8 - bits_ - bit % 8)) & mask) * scale);
            }
        }
        return S_OK;
    }

private:
    unsigned bits_;
    std::vector<uint8_t> packed_;
};

} // namespace

IWICBitmapSource* WidenLowBitGrey(IWICBitmapSource* source, unsigned bits)
{
    return new (std::nothrow) LowBitGreyToGrey8(source, bits);
}

} // namespace tarnvik::pipeline
