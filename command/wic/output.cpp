// Output names and the strip-by-strip encoder over WIC.
#include "output.h"

#include "file_stream.h"
#include "flatten_alpha.h"
#include "metadata_presence.h"
#include "row_packing.h"

#include <ctype.h>
#include <stdlib.h>
#include <wincodecsdk.h>

#include <algorithm>

namespace tarnvik::pipeline {

namespace {

struct Writable {
    const char* extension;
    const GUID* container;
    const char* name;  // as libvips names the format, for the notes both commands share
};

const Writable kWritable[] = {
    {".png", &GUID_ContainerFormatPng, "PNG"},    {".jpg", &GUID_ContainerFormatJpeg, "JPEG"},
    {".jpeg", &GUID_ContainerFormatJpeg, "JPEG"}, {".bmp", &GUID_ContainerFormatBmp, "BMP"},
    {".tif", &GUID_ContainerFormatTiff, "TIFF"},  {".tiff", &GUID_ContainerFormatTiff, "TIFF"},
};

std::string LowerExtension(const std::string& path)
{
    const size_t dot = path.find_last_of('.');
    const size_t slash = path.find_last_of("/\\");
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return "";
    std::string extension = path.substr(dot);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return char(tolower(c)); });
    return extension;
}

// "Q=90" for JPEG, as libvips spells it; nothing else is taken.
bool ParseOptions(const std::string& options, const Writable& format, OutputName& name, std::string& error)
{
    size_t start = 0;
    while (start <= options.size() && !options.empty()) {
        const size_t comma = std::min(options.find(',', start), options.size());
        const std::string option = options.substr(start, comma - start);
        start = comma + 1;
        const bool jpeg = format.container == &GUID_ContainerFormatJpeg;
        if (jpeg && option.size() > 2 && (option[0] == 'Q' || option[0] == 'q') && option[1] == '=') {
            char* end = nullptr;
            const long quality = strtol(option.c_str() + 2, &end, 10);
            if (*end == '\0' && quality >= 1 && quality <= 100) {
                name.quality = float(quality) / 100;
                continue;
            }
        }
        error = std::string("the ") + format.name + " saver takes " + (jpeg ? "only Q=1..100" : "no options") +
                ", not '" + option + "'";
        return false;
    }
    return true;
}

} // namespace

std::string WithoutOptions(const std::string& name)
{
    const size_t open = name.rfind('[');
    return !name.empty() && name.back() == ']' && open != std::string::npos ? name.substr(0, open) : name;
}

bool ParseOutputName(const std::string& output, OutputName& name, std::string& error)
{
    name.file = WithoutOptions(output);
    const std::string options =
        name.file.size() < output.size() ? output.substr(name.file.size() + 1, output.size() - name.file.size() - 2) : "";
    const std::string extension = LowerExtension(name.file);
    for (const Writable& format : kWritable) {
        if (extension == format.extension) {
            name.container = *format.container;
            name.format = format.name;
            return ParseOptions(options, format, name, error);
        }
    }
    error = "the output must end in .png, .jpg, .bmp or .tif";
    return false;
}

HRESULT StripEncoder::Open(const std::wstring& path, const OutputName& name, const FrameDescription& frame)
{
    HRESULT hr = S_OK;
    file_.Attach(CreateFileStream(path, hr));
    return SUCCEEDED(hr) ? Open(file_.Get(), name, frame) : hr;
}

HRESULT StripEncoder::Open(IStream* stream, const OutputName& name, const FrameDescription& frame)
{
    container_ = name.container;
    width_ = frame.width;
    stream_ = stream;
    HRESULT hr = factory_->CreateEncoder(name.container, nullptr, &encoder_);
    if (SUCCEEDED(hr))
        hr = encoder_->Initialize(stream_.Get(), WICBitmapEncoderNoCache);
    ComPtr<IPropertyBag2> options;
    if (SUCCEEDED(hr))
        hr = encoder_->CreateNewFrame(&frame_, &options);
    if (SUCCEEDED(hr) && name.quality > 0) {
        PROPBAG2 option = {};
        option.pstrName = const_cast<LPOLESTR>(L"ImageQuality");
        VARIANT value;
        VariantInit(&value);
        value.vt = VT_R4;
        value.fltVal = name.quality;
        hr = options->Write(1, &option, &value);
    }
    if (SUCCEEDED(hr))
        hr = frame_->Initialize(options.Get());
    if (SUCCEEDED(hr))
        hr = frame_->SetSize(frame.width, frame.height);
    if (SUCCEEDED(hr))
        frame_->SetResolution(frame.dpiX, frame.dpiY);  // a format without resolution loses nothing else
    given_ = taken_ = frame.format;
    if (SUCCEEDED(hr))
        hr = frame_->SetPixelFormat(&taken_);
    // An encoder offers the nearest format it holds (BGR for BGRA in JPEG, a palette for grey in
    // BMP); every one of them holds 24-bit BGR, which needs no palette and Write makes.
    if (SUCCEEDED(hr) && taken_ != given_ && taken_ != GUID_WICPixelFormat24bppBGR) {
        taken_ = GUID_WICPixelFormat24bppBGR;
        hr = frame_->SetPixelFormat(&taken_);
        if (SUCCEEDED(hr) && taken_ != GUID_WICPixelFormat24bppBGR)
            hr = WINCODEC_ERR_UNSUPPORTEDPIXELFORMAT;
    }
    // --srgb's profile takes the place of the file's metadata, whose profile no longer holds.
    if (SUCCEEDED(hr) && frame.original != nullptr && frame.profile != nullptr)
        lostMetadata_ = !WriteProfile(*frame.profile) || HasMetadata(frame.original);
    else if (SUCCEEDED(hr) && frame.original != nullptr)
        lostMetadata_ = !(frame.keepProfile && CarryMetadata(frame)) && HasMetadata(frame.original);
    return hr;
}

bool StripEncoder::WriteProfile(const std::string& profile)
{
    ComPtr<IWICColorContext> context;
    IWICColorContext* contexts[1] = {nullptr};
    if (FAILED(factory_->CreateColorContext(&context)) ||
        FAILED(context->InitializeFromMemory(reinterpret_cast<const BYTE*>(profile.data()), UINT(profile.size()))))
        return false;
    contexts[0] = context.Get();
    return SUCCEEDED(frame_->SetColorContexts(1, contexts));
}

// Best effort: where WIC cannot carry something over, the pixels are written without it. True
// when something went over.
bool StripEncoder::CarryMetadata(const FrameDescription& frame)
{
    // Within one container the metadata blocks go over as they are, the profile among them.
    // Wine's writers take the blocks and keep none, so what they hold is counted.
    if (frame.originalContainer == container_) {
        ComPtr<IWICMetadataBlockReader> reader;
        ComPtr<IWICMetadataBlockWriter> writer;
        UINT blocks = 0;
        if (SUCCEEDED(frame.original->QueryInterface(IID_PPV_ARGS(&reader))) && SUCCEEDED(frame_.As(&writer)) &&
            SUCCEEDED(writer->InitializeFromBlockReader(reader.Get())) && SUCCEEDED(writer->GetCount(&blocks)) &&
            blocks > 0)
            return true;
    }
    UINT count = 0;
    if (FAILED(frame.original->GetColorContexts(0, nullptr, &count)) || count == 0)
        return false;
    std::vector<ComPtr<IWICColorContext>> contexts(count);
    std::vector<IWICColorContext*> pointers(count);
    for (UINT i = 0; i < count; ++i) {
        if (FAILED(factory_->CreateColorContext(&contexts[i])))
            return false;
        pointers[i] = contexts[i].Get();
    }
    return SUCCEEDED(frame.original->GetColorContexts(count, pointers.data(), &count)) && count > 0 &&
           SUCCEEDED(frame_->SetColorContexts(count, pointers.data()));
}

HRESULT StripEncoder::Write(UINT rows, UINT stride, uint8_t* pixels)
{
    if (taken_ == given_)
        return frame_->WritePixels(rows, stride, rows * stride, pixels);
    // Grey or BGRA to the 24-bit BGR the encoder took: copied here, since converters differ in
    // which pairs of formats they handle (Wine's has no grey to BGR).
    // The filter's own rows are 24-bit BGR rows as WIC lays them out.
    const kit::PixelLayout layout = given_ == GUID_WICPixelFormat8bppGray     ? kit::PixelLayout::kGrey
                                    : given_ == GUID_WICPixelFormat32bppBGRA ? kit::PixelLayout::kBgra
                                                                              : kit::PixelLayout::kBgr;
    const size_t takenStride = kit::FilterStride(int(width_));
    converted_.assign(takenStride * rows, 0);
    if (FlattensAlpha())
        FlattenOntoBlack(pixels, stride, int(width_), int(rows), converted_.data(), takenStride);
    else
        kit::PackRows(pixels, stride, layout, int(width_), int(rows), converted_.data());
    return frame_->WritePixels(rows, UINT(takenStride), UINT(converted_.size()), converted_.data());
}

HRESULT StripEncoder::Commit()
{
    HRESULT hr = frame_->Commit();
    if (SUCCEEDED(hr))
        hr = encoder_->Commit();
    return hr;
}

HRESULT StripEncoder::Close()
{
    frame_.Reset();
    encoder_.Reset();
    stream_.Reset();
    const HRESULT hr = file_ ? CloseFileStream(file_.Get()) : S_OK;
    file_.Reset();
    return hr;
}

} // namespace tarnvik::pipeline
