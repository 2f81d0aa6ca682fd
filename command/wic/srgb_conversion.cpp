// Profiles opened from memory with mscms, one transform per source, rows translated in place.
#include "srgb_conversion.h"

#include <icm.h>
#include <windows.h>
#include <wrl/client.h>

#include <new>
#include <vector>

#include "jpeg_structure.h"
#include "source_wrapper.h"
#include "windows/srgb_profile_resource.h"

namespace tarnvik::pipeline {

namespace {

using Microsoft::WRL::ComPtr;

// The profile is read straight from `bytes`. The cast is there because the structure's pointer is
// not const, while PROFILE_READ asks for reading only. The handle is null on failure, and
// otherwise the caller closes it.
HPROFILE OpenProfile(const std::string& bytes)
{
    PROFILE profile = {PROFILE_MEMBUFFER, const_cast<char*>(bytes.data()), DWORD(bytes.size())};
    return OpenColorProfileW(&profile, PROFILE_READ, FILE_SHARE_READ, OPEN_EXISTING);
}

// The first byte is widened before its shift because a byte of 128 or more moved up by 24 would
// not fit a signed int. Bytes 0, 0, 1, 2 give 258.
uint32_t BigEndian32(const unsigned char* p) { return uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]; }

// The text of a profile's description tag: ASCII in a version 2 'desc', the first record's
// UTF-16 (ASCII kept, anything else as '?') in a version 4 'mluc'.
std::string Description(HPROFILE profile)
{
    const TAGTYPE tag = 0x64657363;  // 'desc'
    DWORD size = 0;
    BOOL reference = FALSE;
    // This call has no buffer, so it fails even for a tag that exists, but leaves the size needed.
    // Only a failure with the size still 0 means there is nothing to read.
    if (!GetColorProfileElement(profile, tag, 0, &size, nullptr, &reference) && size == 0)
        return "";
    std::vector<unsigned char> data(size);
    // Sixteen bytes cover the signature and the 32-bit number at byte 8 that both branches read.
    if (size < 16 || !GetColorProfileElement(profile, tag, 0, &size, data.data(), &reference))
        return "";
    std::string text;
    if (memcmp(data.data(), "desc", 4) == 0) {
        // The count at byte 8 covers the text from byte 12 on; the loop also ends at a zero byte
        // or the end of the tag.
        const uint32_t count = BigEndian32(&data[8]);
        for (uint32_t i = 0; i < count && 12 + i < size && data[12 + i] != 0; ++i)
            text += char(data[12 + i]);
    } else if (memcmp(data.data(), "mluc", 4) == 0 && BigEndian32(&data[8]) > 0 && size >= 28) {
        // Length and offset are in bytes, the offset from the start of the tag. Each step takes
        // one two-byte unit: 0x0041 adds "A" and 0x00E9 adds "?".
        const uint32_t length = BigEndian32(&data[20]), offset = BigEndian32(&data[24]);
        for (uint32_t i = 0; i + 1 < length && offset + i + 1 < size; i += 2) {
            const unsigned unit = unsigned(data[offset + i]) << 8 | data[offset + i + 1];
            text += unit != 0 && unit < 128 ? char(unit) : '?';
        }
    }
    return text;
}

// Converts rows as they are asked for, so the image still streams in strips. It owns the transform
// from construction on and deletes it when it goes.
class SrgbSource final : public SourceWrapper {
public:
    SrgbSource(IWICBitmapSource* source, unsigned channels, HTRANSFORM transform)
        : SourceWrapper(source), channels_(channels), transform_(transform)
    {
    }
    ~SrgbSource() override { DeleteColorTransform(transform_); }

    HRESULT STDMETHODCALLTYPE CopyPixels(const WICRect* rect, UINT stride, UINT size, BYTE* out) override
    {
        WICRect area;
        // The rectangle is worked out first because a null one gives no width or height for the
        // loop below.
        HRESULT hr = Area(rect, area);
        if (SUCCEEDED(hr))
            hr = source_->CopyPixels(rect, stride, size, out);
        if (FAILED(hr) || area.Width <= 0)
            return hr;
        // BM_RGBTRIPLETS is B, G, R in memory, as the rows are; BGRA goes through three bytes a
        // pixel so that alpha stays as it was.
        std::vector<BYTE> triplets;
        try {
            triplets.resize(size_t(area.Width) * 3);
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        for (INT y = 0; y < area.Height; ++y) {
            BYTE* row = out + size_t(y) * stride;
            BYTE* bgr = channels_ == 3 ? row : triplets.data();
            if (channels_ == 4)
                for (INT x = 0; x < area.Width; ++x)
                    memcpy(&bgr[x * 3], &row[x * 4], 3);
            // One row per call, with the same buffer as input and output, so the padding between
            // rows never reaches the transform.
            if (!TranslateBitmapBits(transform_, bgr, BM_RGBTRIPLETS, DWORD(area.Width), 1, 0, bgr, BM_RGBTRIPLETS, 0,
                                     nullptr, 0))
                return E_FAIL;
            // For pixel 2, bytes 6 to 8 of the triplets return to bytes 8 to 10 of the row, and
            // its alpha in byte 11 is not touched.
            if (channels_ == 4)
                for (INT x = 0; x < area.Width; ++x)
                    memcpy(&row[x * 4], &bgr[x * 3], 3);
        }
        return S_OK;
    }

private:
    unsigned channels_;
    HTRANSFORM transform_;
};

} // namespace

const std::string& SrgbProfile()
{
    // Loaded once, on first use, and kept until the process ends, so a FrameDescription may hold
    // its address. It is empty when the resource cannot be found or loaded.
    static const std::string profile = [] {
        HRSRC found = FindResourceW(nullptr, MAKEINTRESOURCEW(TARNVIK_SRGB_PROFILE), MAKEINTRESOURCEW(10));  // RT_RCDATA
        HGLOBAL loaded = found != nullptr ? LoadResource(nullptr, found) : nullptr;
        const void* bytes = loaded != nullptr ? LockResource(loaded) : nullptr;
        return bytes != nullptr ? std::string(static_cast<const char*>(bytes), SizeofResource(nullptr, found))
                                : std::string();
    }();
    return profile;
}

namespace {

// Wine's JPEG decoder shows no colour context: the profile from the file's own segments.
std::string JpegProfile(const std::wstring& path)
{
    FILE* file = _wfopen(path.c_str(), L"rb");
    if (file == nullptr)
        return "";
    JpegFrame frame;
    std::string damage;
    const bool walked = WalkJpeg(file, false, frame, damage);
    fclose(file);
    // A walk that fails gives no profile, whatever it had gathered by then.
    return walked ? frame.iccProfile : "";
}

} // namespace

std::string EmbeddedProfile(IWICImagingFactory* factory, IWICBitmapFrameDecode* frame, const std::wstring& path)
{
    // Asks only for the number of contexts. A failure is treated like a count of 0, and both fall
    // back to the file itself.
    UINT count = 0;
    if (FAILED(frame->GetColorContexts(0, nullptr, &count)) || count == 0)
        return JpegProfile(path);
    std::vector<ComPtr<IWICColorContext>> contexts(count);
    // The plain pointers are the array WIC fills in; `contexts` keeps the references and releases
    // them on every return.
    std::vector<IWICColorContext*> pointers(count);
    for (UINT i = 0; i < count; ++i) {
        if (FAILED(factory->CreateColorContext(&contexts[i])))
            return "";
        pointers[i] = contexts[i].Get();
    }
    if (FAILED(frame->GetColorContexts(count, pointers.data(), &count)))
        return "";
    for (UINT i = 0; i < count; ++i) {
        WICColorContextType type;
        UINT size = 0;
        // Contexts that hold no profile bytes, such as a bare EXIF colour space number, are passed
        // over. The first profile that can be read is the one returned.
        if (FAILED(pointers[i]->GetType(&type)) || type != WICColorContextProfile ||
            FAILED(pointers[i]->GetProfileBytes(0, nullptr, &size)) || size == 0)
            continue;
        std::string bytes(size, '\0');
        if (SUCCEEDED(pointers[i]->GetProfileBytes(size, reinterpret_cast<BYTE*>(&bytes[0]), &size)))
            return bytes;
    }
    return "";
}

// The result is both the decision and the note: ManageColour converts only when it is not empty.
// The size test keeps the four bytes at 16 within the profile. Only a byte-for-byte copy of the
// built-in sRGB profile is skipped, so a different sRGB profile is still converted.
std::string SrgbConversion(unsigned channels, const std::string& profile)
{
    // A profile of another colour space (grey, CMYK) leaves the pixels to the usual conversion.
    if (channels < 3 || profile.size() < 20 || profile.compare(16, 4, "RGB ") != 0 || profile == SrgbProfile())
        return "";
    // A profile that does not open still gets a text here, so that ConvertToSrgb is called and
    // reports the failure.
    HPROFILE opened = OpenProfile(profile);
    std::string name = opened != nullptr ? Description(opened) : "";
    if (opened != nullptr)
        CloseColorProfile(opened);
    return "converted from " + (name.empty() ? std::string("its unnamed profile") : name) + " to sRGB";
}

// `channels` must match the layout of `pixels`: 3 for BGR, 4 for BGRA. The caller takes over the
// returned reference, as ManageColour does with Attach; null comes with `error` set.
IWICBitmapSource* ConvertToSrgb(IWICBitmapSource* pixels, unsigned channels, const std::string& profile,
                                std::string& error)
{
    // The order sets the direction: from the image's profile to sRGB.
    HPROFILE profiles[2] = {OpenProfile(profile), OpenProfile(SrgbProfile())};
    DWORD intents[2] = {INTENT_RELATIVE_COLORIMETRIC, INTENT_RELATIVE_COLORIMETRIC};
    HTRANSFORM transform = profiles[0] != nullptr && profiles[1] != nullptr
                               ? CreateMultiProfileTransform(profiles, 2, intents, 2, BEST_MODE, INDEX_DONT_CARE)
                               : nullptr;
    // The transform does not need the profiles once it is made, so both are closed here whether or
    // not that worked.
    for (HPROFILE opened : profiles)
        if (opened != nullptr)
            CloseColorProfile(opened);
    if (transform == nullptr) {
        error = "cannot convert it to sRGB: the system's colour management does not take its profile";
        return nullptr;
    }
    IWICBitmapSource* converted = new (std::nothrow) SrgbSource(pixels, channels, transform);
    if (converted == nullptr) {
        // No source exists to own the transform, so it is deleted here.
        DeleteColorTransform(transform);
        error = "not enough memory";
    }
    return converted;
}

} // namespace tarnvik::pipeline
