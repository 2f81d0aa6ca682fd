// IUnknown for the COM objects the command makes itself: a reference count and QueryInterface
// for the one interface an object implements and the interface that one extends.
#ifndef TARNVIK_COMMAND_WIC_COM_OBJECT_H
#define TARNVIK_COMMAND_WIC_COM_OBJECT_H

#include <windows.h>

namespace tarnvik::pipeline {

// `Interface` as a COM object; `Parent` is the interface it extends, when not IUnknown itself.
// The object is deleted with its last reference, through its own destructor.
template <typename Interface, typename Parent = IUnknown>
class ComObject : public Interface {
public:
    virtual ~ComObject() {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override
    {
        if (object == nullptr)
            return E_POINTER;
        if (iid == __uuidof(IUnknown) || iid == __uuidof(Parent) || iid == __uuidof(Interface)) {
            *object = static_cast<Interface*>(this);
            this->AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ULONG(InterlockedIncrement(&references_)); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const LONG left = InterlockedDecrement(&references_);
        if (left == 0)
            delete this;
        return ULONG(left);
    }

private:
    LONG references_ = 1;
};

} // namespace tarnvik::pipeline

#endif
