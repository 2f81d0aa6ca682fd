// A WIC bitmap source over another that hands on its size and resolution and changes its
// pixels: the COM plumbing the pipeline's own pixel steps share.
#ifndef TARNVIK_COMMAND_WIC_SOURCE_WRAPPER_H
#define TARNVIK_COMMAND_WIC_SOURCE_WRAPPER_H

#include <wincodec.h>
#include <wrl/client.h>

#include "com_object.h"

namespace tarnvik::pipeline {

class SourceWrapper : public ComObject<IWICBitmapSource> {
public:
    explicit SourceWrapper(IWICBitmapSource* source) : source_(source) {}

    HRESULT STDMETHODCALLTYPE GetSize(UINT* width, UINT* height) override { return source_->GetSize(width, height); }
    HRESULT STDMETHODCALLTYPE GetPixelFormat(WICPixelFormatGUID* format) override
    {
        return source_->GetPixelFormat(format);
    }
    HRESULT STDMETHODCALLTYPE GetResolution(double* x, double* y) override { return source_->GetResolution(x, y); }
    HRESULT STDMETHODCALLTYPE CopyPalette(IWICPalette*) override { return WINCODEC_ERR_PALETTEUNAVAILABLE; }

protected:
    // The rectangle a CopyPixels call covers (null: the whole image), or the failure to ask the
    // source its size.
    HRESULT Area(const WICRect* rect, WICRect& area);
    // The source's own pixels of `rect` copied into `out`, for a step that changes them in place
    // there, with the rectangle they cover.
    HRESULT CopySourcePixels(const WICRect* rect, UINT stride, UINT size, BYTE* out, WICRect& area);

    Microsoft::WRL::ComPtr<IWICBitmapSource> source_;
};

} // namespace tarnvik::pipeline

#endif
