// The input side of the Windows pipeline: a file opened by its content, its first frame
// converted to the pixels the filter takes.
#ifndef TARNVIK_COMMAND_WIC_INPUT_H
#define TARNVIK_COMMAND_WIC_INPUT_H

#include <wincodec.h>
#include <wrl/client.h>

#include <string>

#include "output.h"

using Microsoft::WRL::ComPtr;

// The filter's input in WIC terms: 8-bit grey, BGR or BGRA, whichever keeps what the file has.
struct Work {
    WICPixelFormatGUID format = GUID_WICPixelFormat24bppBGR;
    int channels = 3;
    std::string note;         // what converting it meant, when it meant more than reordering
    bool keepProfile = true;  // false when the colours are no longer in the file's space
};

// Opens `input` and sets up `pixels`, its first frame in work.format, and the description of
// the frame the encoder needs. False, with the reason, for a file WIC cannot read, an image
// over the size limits, or pixels WIC cannot convert.
bool OpenInput(IWICImagingFactory* factory, const std::string& input, ComPtr<IWICBitmapFrameDecode>& frame,
               ComPtr<IWICBitmapSource>& pixels, Work& work, FrameDescription& description, std::string& error);

#endif
