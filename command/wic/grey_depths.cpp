// Grey of other depths narrowed or widened here, not by WIC's converters: Wine's read 16bppGray,
// 4bppGray and 2bppGray as linear light and re-encode them as sRGB, which lifts every mid-tone
// (a 16-bit sample of 41695 comes out 209, not 162; a 2-bit 1 of 3 comes out 156, not 85), so
// the pipeline does not hand these formats to them.
#include "grey_depths.h"

#include <stdint.h>

#include <new>
#include <vector>

#include "source_wrapper.h"

namespace tarnvik::pipeline {
namespace {

class GreyToGrey8 final : public SourceWrapper {
public:
    GreyToGrey8(IWICBitmapSource* source, unsigned bits, bool signedSamples)
        : SourceWrapper(source), bits_(bits), signed_(signedSamples)
    {
    }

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
        // Whole rows from their start, so that no packed sample is split: the left edge is found by bit.
        const uint64_t givenWidth = uint64_t(area.X) + uint64_t(area.Width);
        const uint64_t givenStride = (givenWidth * bits_ + 7) / 8, givenBytes = givenStride * uint64_t(area.Height);
        if (givenBytes > UINT32_MAX)
            return E_INVALIDARG;
        try {
            given_.resize(size_t(givenBytes));
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        // The source checks the rectangle against the image.
        const WICRect rows = {0, area.Y, INT(givenWidth), area.Height};
        const HRESULT hr = source_->CopyPixels(&rows, UINT(givenStride), UINT(given_.size()), given_.data());
        if (FAILED(hr))
            return hr;
        const unsigned mask = (1u << (bits_ & 7)) - 1;  // of a packed sample
        for (INT y = 0; y < area.Height; ++y) {
            const uint8_t* in = &given_[size_t(y) * size_t(givenStride)];
            BYTE* row = out + size_t(y) * stride;
            for (INT x = 0; x < area.Width; ++x) {
                const uint64_t bit = uint64_t(area.X + x) * bits_;
                if (bits_ == 16) {
                    // WIC's 16-bit samples are little-endian: the high byte is the second.
                    const uint8_t high = in[bit / 8 + 1];
                    row[x] = signed_ && high >= 0x80 ? 0 : high;
                } else {
                    row[x] = BYTE(((in[bit / 8] >> (8 - bits_ - bit % 8)) & mask) * (255 / mask));
                }
            }
        }
        return S_OK;
    }

private:
    unsigned bits_;
    bool signed_;
    std::vector<uint8_t> given_;
};

} // namespace

IWICBitmapSource* NarrowGrey16(IWICBitmapSource* source, bool signedSamples)
{
    return new (std::nothrow) GreyToGrey8(source, 16, signedSamples);
}

IWICBitmapSource* WidenLowBitGrey(IWICBitmapSource* source, unsigned bits)
{
    return new (std::nothrow) GreyToGrey8(source, bits, false);
}

} // namespace tarnvik::pipeline
