// The rectangle the pipeline's own bitmap sources are asked for.
#include "source_wrapper.h"

namespace tarnvik::pipeline {

HRESULT SourceWrapper::Area(const WICRect* rect, WICRect& area)
{
    if (rect != nullptr) {
        // The caller's rectangle is handed on without a check against the source's size.
        area = *rect;
        return S_OK;
    }
    UINT width = 0, height = 0;
    const HRESULT hr = source_->GetSize(&width, &height);
    // Callers test the result before they use the area, since a failed GetSize can leave it 0 x 0.
    area = {0, 0, INT(width), INT(height)};
    return hr;
}

HRESULT SourceWrapper::CopySourcePixels(const WICRect* rect, UINT stride, UINT size, BYTE* out, WICRect& area)
{
    const HRESULT hr = Area(rect, area);
    return FAILED(hr) ? hr : source_->CopyPixels(rect, stride, size, out);
}

} // namespace tarnvik::pipeline
