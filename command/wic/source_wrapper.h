// A WIC bitmap source over another that hands on its size and resolution and changes its
// pixels: the COM plumbing the pipeline's own pixel steps share.
#ifndef TARNVIK_COMMAND_WIC_SOURCE_WRAPPER_H
#define TARNVIK_COMMAND_WIC_SOURCE_WRAPPER_H

#include <wincodec.h>
#include <wrl/client.h>

class SourceWrapper : public IWICBitmapSource {
public:
    explicit SourceWrapper(IWICBitmapSource* source) : source_(source) {}
    virtual ~SourceWrapper() {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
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

    Microsoft::WRL::ComPtr<IWICBitmapSource> source_;

private:
    LONG references_ = 1;
};

#endif
