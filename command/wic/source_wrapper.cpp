// IUnknown for the pipeline's own bitmap sources.
#include "source_wrapper.h"

HRESULT SourceWrapper::QueryInterface(REFIID iid, void** object)
{
    if (object == nullptr)
        return E_POINTER;
    if (iid == __uuidof(IUnknown) || iid == __uuidof(IWICBitmapSource)) {
        *object = static_cast<IWICBitmapSource*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG SourceWrapper::AddRef() { return ULONG(InterlockedIncrement(&references_)); }

ULONG SourceWrapper::Release()
{
    const LONG left = InterlockedDecrement(&references_);
    if (left == 0)
        delete this;
    return ULONG(left);
}

HRESULT SourceWrapper::Area(const WICRect* rect, WICRect& area)
{
    if (rect != nullptr) {
        area = *rect;
        return S_OK;
    }
    UINT width = 0, height = 0;
    const HRESULT hr = source_->GetSize(&width, &height);
    area = {0, 0, INT(width), INT(height)};
    return hr;
}
