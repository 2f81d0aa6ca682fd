// The stream WIC's encoders write the output into: a file of our own handle that remembers
// every failed write, so that a full disk fails the file even when an encoder ignores it.
#ifndef TARNVIK_COMMAND_WIC_FILE_STREAM_H
#define TARNVIK_COMMAND_WIC_FILE_STREAM_H

#include <objidl.h>
#include <windows.h>

#include <string>

namespace tarnvik::pipeline {

// A stream over `path` for reading and writing: the temporary's own handle when `path` is a
// temporary this process created (platform::CreateLike), else the file created (replacing it);
// null, with the reason in `hr`, when it cannot. The file is shared for deletion, so that an
// interrupt can remove it while it is open.
IStream* CreateFileStream(const std::wstring& path, HRESULT& hr);

// Closes the stream's file; the HRESULT of the first write, seek or resize that failed, else of
// the close. The encoder must have released the stream first.
HRESULT CloseFileStream(IStream* stream);

} // namespace tarnvik::pipeline

#endif
