// The swap done in place in the caller's buffer, row by row.
#include "byte_swap16.h"

#include <stdint.h>

#include <new>
#include <utility>

#include "source_wrapper.h"

namespace tarnvik::pipeline {

namespace {

class SwappedSamples final : public SourceWrapper {
public:
    SwappedSamples(IWICBitmapSource* source, unsigned bytesPerPixel)
        : SourceWrapper(source), bytesPerPixel_(bytesPerPixel)
    {
    }

    HRESULT STDMETHODCALLTYPE CopyPixels(const WICRect* rect, UINT stride, UINT size, BYTE* out) override
    {
        WICRect area;
        const HRESULT hr = CopySourcePixels(rect, stride, size, out, area);
        // An empty area leaves before the width is converted to size_t, where a negative value
        // would turn into a huge row length.
        if (FAILED(hr) || area.Width <= 0)
            return hr;
        // Only pixel bytes are swapped, not the padding up to the stride: 2 pixels of 6 bytes give
        // 12 bytes, so six swaps a row.
        const size_t rowBytes = size_t(area.Width) * bytesPerPixel_;
        for (INT y = 0; y < area.Height; ++y) {
            BYTE* row = out + size_t(y) * stride;
            // Testing i + 1 keeps both bytes of a pair inside the row.
            for (size_t i = 0; i + 1 < rowBytes; i += 2)
                std::swap(row[i], row[i + 1]);
        }
        return S_OK;
    }

private:
    unsigned bytesPerPixel_;
};

} // namespace

IWICBitmapSource* SwapSampleBytes(IWICBitmapSource* source, unsigned bytesPerPixel)
{
    return new (std::nothrow) SwappedSamples(source, bytesPerPixel);
}

} // namespace tarnvik::pipeline
