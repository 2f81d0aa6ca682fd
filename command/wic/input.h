// The input side of the Windows pipeline: a file opened by its content, its first frame
// converted to the pixels the filter takes.
#ifndef TARNVIK_COMMAND_WIC_INPUT_H
#define TARNVIK_COMMAND_WIC_INPUT_H

#include <stdint.h>
#include <wincodec.h>
#include <wrl/client.h>

#include <functional>
#include <string>

#include "output.h"

namespace tarnvik::pipeline {

using Microsoft::WRL::ComPtr;

// The filter's input in WIC terms: 8-bit grey, BGR or BGRA, whichever keeps what the file has.
struct Work {
    WICPixelFormatGUID format = GUID_WICPixelFormat24bppBGR;
    int channels = 3;
    std::string note;         // what converting it meant, when it meant more than reordering
    bool keepProfile = true;  // false when the colours are no longer in the file's space
    uint64_t decoderBytes = 0;  // what the decoder holds at once beyond the strips asked for
    UINT blockRows = 0;         // rows of the blocks narrower than the frame it decodes (a TIFF's tiles), else 0
    uint64_t copiedRowBytes = 0;  // a row in the decoder's format, when the conversion copies strips in it
    bool jpeg = false;            // a JPEG, whose quality a JPEG output keeps
    int jpegQuality = 0;          // its estimate from its tables (rules/jpeg_quality_estimate.h), 0 for none
};

// Called with the frame's size, container and work once the header is read, before any pixel
// is decoded: false, with the reason, refuses the file.
typedef std::function<bool(const FrameDescription& frame, const Work& work, std::string& error)> HeaderCheck;

// Opens `input` and sets up `pixels`, its first frame in work.format, and the description of
// the frame the encoder needs (`budgetBytes` bounds what one piece of the file may claim). False,
// with the reason, for a damaged PNG, a GIF without colours, a file WIC cannot read, an image
// over the size limits or refused by `check`, or pixels WIC cannot convert.
bool OpenInput(IWICImagingFactory* factory, const std::string& input, uint64_t budgetBytes, const HeaderCheck& check,
               ComPtr<IWICBitmapFrameDecode>& frame, ComPtr<IWICBitmapSource>& pixels, Work& work,
               FrameDescription& description, std::string& error);

} // namespace tarnvik::pipeline

#endif
