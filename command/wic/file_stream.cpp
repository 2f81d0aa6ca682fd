// An IStream over a Windows file handle that keeps the first failure of any call, so that the
// caller learns of a short write that an encoder saw and dropped.
#include "file_stream.h"

#include <new>

#include "com_object.h"
#include "windows/temporary_handles.h"

namespace tarnvik::pipeline {

namespace {

// Call it straight after the failed call, since another Windows call in between can replace the
// thread's error code.
HRESULT LastError() { return HRESULT_FROM_WIN32(GetLastError()); }

// ISequentialStream is named as the parent so that QueryInterface answers for it as well as for
// IStream and IUnknown.
class FileStream final : public ComObject<IStream, ISequentialStream> {
public:
    FileStream(HANDLE file, bool marked) : file_(file), marked_(marked) {}
    // Covers a stream released without CloseFileStream; after an explicit close the handle is
    // already invalid and nothing is closed twice.
    ~FileStream() override { Close(); }

    HRESULT STDMETHODCALLTYPE Read(void* bytes, ULONG size, ULONG* read) override
    {
        DWORD done = 0;
        // At the end of the file ReadFile succeeds with fewer bytes or none, which is S_OK here:
        // the caller learns of it from the count alone.
        const HRESULT hr = ReadFile(file_, bytes, size, &done, nullptr) ? S_OK : Keep(LastError());
        if (read != nullptr)
            *read = done;
        return hr;
    }
    HRESULT STDMETHODCALLTYPE Write(const void* bytes, ULONG size, ULONG* written) override
    {
        DWORD done = 0;
        HRESULT hr = WriteFile(file_, bytes, size, &done, nullptr) ? S_OK : Keep(LastError());
        // A write can succeed and still be short: 1000 bytes done of 4096 asked becomes a failure,
        // and is kept like one.
        if (SUCCEEDED(hr) && done != size)
            hr = Keep(STG_E_MEDIUMFULL);
        if (written != nullptr)
            *written = done;
        return hr;
    }
    HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) override
    {
        LARGE_INTEGER now = {};
        // The origin passes through unchanged because STREAM_SEEK_SET, CUR and END have the same
        // values as FILE_BEGIN, FILE_CURRENT and FILE_END.
        if (!SetFilePointerEx(file_, move, &now, origin))
            return Keep(LastError());
        if (position != nullptr)
            position->QuadPart = ULONGLONG(now.QuadPart);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER size) override
    {
        LARGE_INTEGER here = {}, zero = {}, end;
        end.QuadPart = LONGLONG(size.QuadPart);
        // SetEndOfFile cuts or extends at the file pointer, so the pointer is saved, moved and put
        // back. With the pointer at 100 and a new size of 5000, it goes to 5000, the end is set,
        // and it returns to 100.
        if (!SetFilePointerEx(file_, zero, &here, FILE_CURRENT) || !SetFilePointerEx(file_, end, nullptr, FILE_BEGIN) ||
            !SetEndOfFile(file_) || !SetFilePointerEx(file_, here, nullptr, FILE_BEGIN))
            return Keep(LastError());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override
    {
        return E_NOTIMPL;
    }
    // Flushes nothing; it repeats the kept failure, so an encoder that commits hears of an earlier
    // short write.
    HRESULT STDMETHODCALLTYPE Commit(DWORD) override { return failure_; }
    HRESULT STDMETHODCALLTYPE Revert() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override
    {
        return STG_E_INVALIDFUNCTION;
    }
    HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override
    {
        return STG_E_INVALIDFUNCTION;
    }
    HRESULT STDMETHODCALLTYPE Stat(STATSTG* stat, DWORD) override
    {
        if (stat == nullptr)
            return E_POINTER;
        // Zeroing leaves the name pointer null, so the caller has no string to free whatever flag
        // it passed.
        ZeroMemory(stat, sizeof *stat);
        LARGE_INTEGER size;
        if (!GetFileSizeEx(file_, &size))
            return Keep(LastError());
        stat->type = STGTY_STREAM;
        stat->cbSize.QuadPart = ULONGLONG(size.QuadPart);
        stat->grfMode = STGM_READWRITE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Clone(IStream**) override { return E_NOTIMPL; }

    // The first failure of the stream's life, else the close's. A temporary marked for deletion
    // is unmarked first, so that it can be moved into place (or removed by name) once closed.
    HRESULT Close()
    {
        if (file_ != INVALID_HANDLE_VALUE && marked_ && !platform::MarkForDeletion(file_, false))
            Keep(LastError());
        // Runs even when unmarking failed, so the handle is not leaked; the earlier error stays
        // the one reported.
        if (file_ != INVALID_HANDLE_VALUE && !CloseHandle(file_))
            Keep(LastError());
        file_ = INVALID_HANDLE_VALUE;
        return failure_;
    }

private:
    HRESULT Keep(HRESULT hr)
    {
        // Later failures do not replace the first: after a full disk and then a failed seek, Close
        // still returns STG_E_MEDIUMFULL. The caller of Keep gets its own error back.
        if (SUCCEEDED(failure_))
            failure_ = hr;
        return hr;
    }

    HANDLE file_;
    bool marked_;  // held since CreateLike, marked for deletion
    HRESULT failure_ = S_OK;
};

} // namespace

IStream* CreateFileStream(const std::wstring& path, HRESULT& hr)
{
    // A temporary is written through the handle it was created with.
    HANDLE file = platform::TakeTemporary(path);
    const bool held = file != INVALID_HANDLE_VALUE;
    // Without FILE_SHARE_WRITE, nobody else can open the output for writing while the stream holds
    // it.
    if (!held)
        file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                           CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        hr = LastError();
        return nullptr;
    }
    // From here the stream owns the handle, and its single reference belongs to the caller.
    FileStream* stream = new (std::nothrow) FileStream(file, held);
    if (stream == nullptr) {
        // No stream took the handle over, so it is closed here.
        CloseHandle(file);
        hr = E_OUTOFMEMORY;
        return nullptr;
    }
    hr = S_OK;
    return stream;
}

// The cast is unchecked, so the stream must come from CreateFileStream. The caller's own reference
// must still be held, and is not released here.
HRESULT CloseFileStream(IStream* stream) { return static_cast<FileStream*>(stream)->Close(); }

} // namespace tarnvik::pipeline
