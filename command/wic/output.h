// The output side of the Windows pipeline: the format an output name asks for, and a WIC
// encoder that takes the image strip by strip.
#ifndef TARNVIK_COMMAND_WIC_OUTPUT_H
#define TARNVIK_COMMAND_WIC_OUTPUT_H

#include <stdint.h>
#include <wincodec.h>
#include <wrl/client.h>

#include <string>
#include <vector>

namespace tarnvik::pipeline {

using Microsoft::WRL::ComPtr;

// "out.jpg[Q=90]": the file, its container and its saver options.
struct OutputName {
    std::string file;
    GUID container = {};
    std::string format;  // "JPEG", as libvips names the format
    float quality = 0;  // JPEG only; 0 keeps the encoder's default
};

// "out.jpg[Q=90]" without its options: "out.jpg".
std::string WithoutOptions(const std::string& name);

// False, with the reason, when the name is no format this build writes or has an option the
// format does not take.
bool ParseOutputName(const std::string& output, OutputName& name, std::string& error);

// What the encoder is given: pixels in `format` (8bppGray, 24bppBGR or 32bppBGRA), and the
// source frame's profile and metadata to carry over where WIC can.
struct FrameDescription {
    UINT width = 0, height = 0;
    double dpiX = 96, dpiY = 96;
    WICPixelFormatGUID format = {};
    IWICBitmapFrameDecode* original = nullptr;  // null for pixels made here
    GUID originalContainer = {};
    bool keepProfile = true;  // false when the pixels are no longer in the profile's space
    const std::string* profile = nullptr;  // written in the original's place (--srgb's sRGB profile)
};

class StripEncoder {
public:
    explicit StripEncoder(IWICImagingFactory* factory) : factory_(factory) {}
    // Opens `path` for writing and sets up one frame; the HRESULT of the first failure.
    HRESULT Open(const std::wstring& path, const OutputName& name, const FrameDescription& frame);
    // The same into a stream of the caller's (memory, for probing the encoder).
    HRESULT Open(IStream* stream, const OutputName& name, const FrameDescription& frame);
    // Appends `rows` rows in the frame's format, `stride` bytes apart.
    HRESULT Write(UINT rows, UINT stride, uint8_t* pixels);
    HRESULT Commit();
    // True when the source frame had metadata (a profile, EXIF, XMP, IPTC) and none of it could
    // be written.
    bool LostMetadata() const { return lostMetadata_; }
    // True when the encoder holds no alpha, so that Write flattens the BGRA it is given.
    bool FlattensAlpha() const
    {
        return given_ == GUID_WICPixelFormat32bppBGRA && taken_ == GUID_WICPixelFormat24bppBGR;
    }
    // Drops everything, closing the file; the first failure the file saw, of a write, a seek or
    // the close. An encoder may commit without error after its writes failed.
    HRESULT Close();
    ~StripEncoder() { Close(); }

private:
    bool CarryMetadata(const FrameDescription& frame);
    bool WriteProfile(const std::string& profile);

    IWICImagingFactory* factory_;
    ComPtr<IStream> stream_;
    ComPtr<IStream> file_;  // the file Open(path) made, which Close checks
    ComPtr<IWICBitmapEncoder> encoder_;
    ComPtr<IWICBitmapFrameEncode> frame_;
    GUID container_ = {};
    UINT width_ = 0;
    WICPixelFormatGUID given_ = {}, taken_ = {};
    bool lostMetadata_ = false;
    std::vector<uint8_t> converted_;  // a strip in 24-bit BGR, when the encoder took that instead
};

} // namespace tarnvik::pipeline

#endif
