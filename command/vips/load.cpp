// Loading through libvips' trusted loaders, and the conversions the filter needs.
#include "load.h"

#include "file_rules.h"
#include "image_pipeline.h"

namespace pipeline {
namespace {

// "16-bit RGB", "float scRGB", "8-bit CMYK": what a conversion note says the image was.
std::string Describe(VipsBandFormat format, VipsInterpretation interpretation)
{
    std::string depth;
    switch (format) {
    case VIPS_FORMAT_UCHAR: depth = "8-bit"; break;
    case VIPS_FORMAT_CHAR: depth = "signed 8-bit"; break;
    case VIPS_FORMAT_USHORT: depth = "16-bit"; break;
    case VIPS_FORMAT_SHORT: depth = "signed 16-bit"; break;
    case VIPS_FORMAT_UINT: depth = "32-bit"; break;
    case VIPS_FORMAT_INT: depth = "signed 32-bit"; break;
    case VIPS_FORMAT_FLOAT: depth = "float"; break;
    default: depth = "double"; break;
    }
    switch (interpretation) {
    case VIPS_INTERPRETATION_sRGB: case VIPS_INTERPRETATION_RGB16: return depth + " RGB";
    case VIPS_INTERPRETATION_B_W: case VIPS_INTERPRETATION_GREY16: return depth + " grey";
    case VIPS_INTERPRETATION_CMYK: return depth + " CMYK";
    case VIPS_INTERPRETATION_LAB: case VIPS_INTERPRETATION_LABQ: case VIPS_INTERPRETATION_LABS: return depth + " Lab";
    default: return depth + " " + vips_enum_nick(VIPS_TYPE_INTERPRETATION, interpretation);
    }
}

// The short name of `loader` ("magickload") when Start keeps it out, else empty. libvips still
// names it as the loader for the file, and its own error ("operation is blocked") says not why.
std::string BlockedLoader(const char* loader)
{
    const GType type = vips_type_find("VipsOperation", loader);
    if (type == 0)
        return "";
    gpointer operationClass = g_type_class_ref(type);
    std::string name;
    if (VIPS_OPERATION_CLASS(operationClass)->flags & VIPS_OPERATION_BLOCKED)
        name = VIPS_OBJECT_CLASS(operationClass)->nickname;
    g_type_class_unref(operationClass);
    return name;
}

} // namespace

bool ForFilter(VipsImage* loaded, Ref& result, std::string& note, std::string& error)
{
    Ref in(loaded);
    g_object_ref(loaded);
    if (in.get()->Coding != VIPS_CODING_NONE) {
        Ref decoded;
        if (vips_image_decode(in.get(), decoded.out())) {
            error = TakeVipsError();
            return false;
        }
        in.Reset(decoded.get());
        g_object_ref(decoded.get());
    }
    VipsImage* image = in.get();
    if (vips_band_format_iscomplex(image->BandFmt)) {
        error = "complex-valued pixels are not an image the filter can take";
        return false;
    }
    const int colourBands = image->Bands - (vips_image_hasalpha(image) ? 1 : 0);
    const VipsInterpretation source = vips_image_guess_interpretation(image);
    const bool grey = colourBands == 1;
    if (colourBands == 2 || (colourBands > 3 && source != VIPS_INTERPRETATION_CMYK)) {
        error = "an image of " + std::to_string(image->Bands) + " bands is not grey, RGB or CMYK";
        return false;
    }
    const VipsInterpretation target = grey ? VIPS_INTERPRETATION_B_W : VIPS_INTERPRETATION_sRGB;
    const bool palette = vips_image_get_typeof(image, "palette-bit-depth") != 0;
    if (image->BandFmt == VIPS_FORMAT_UCHAR && source == target) {
        if (palette)
            note = rules::kPaletteNote;
        result.Reset(in.get());
        g_object_ref(in.get());
        return true;
    }
    // RGB16 and GREY16 are the same colours at another depth: their profile still holds. Other
    // spaces are turned into sRGB values, which the old profile no longer describes.
    const bool sameColours = source == target || source == VIPS_INTERPRETATION_RGB16 ||
                             source == VIPS_INTERPRETATION_GREY16;
    Ref converted, eightBit;
    // 16-bit grey keeps the high byte of each sample, as libvips' RGB16 to sRGB does and as the
    // Windows command does: libvips' own GREY16 to B_W route goes through float sRGB and back
    // and lands one off on about a quarter of the samples.
    const bool grey16 = source == VIPS_INTERPRETATION_GREY16 && image->BandFmt == VIPS_FORMAT_USHORT;
    Ref shifted;
    const bool failed = grey16 ? vips_rshift_const1(image, shifted.out(), 8, nullptr) ||
                                     vips_copy(shifted.get(), converted.out(), "interpretation",
                                               VIPS_INTERPRETATION_B_W, nullptr)
                               : vips_colourspace(image, converted.out(), target, nullptr) != 0;
    if (failed) {
        error = TakeVipsError();
        return false;
    }
    if (converted.get()->BandFmt != VIPS_FORMAT_UCHAR) {
        if (vips_cast_uchar(converted.get(), eightBit.out(), nullptr)) {
            error = TakeVipsError();
            return false;
        }
    } else {
        eightBit.Reset(converted.get());
        g_object_ref(converted.get());
    }
    if (!sameColours)
        vips_image_remove(eightBit.get(), VIPS_META_ICC_NAME);
    note = rules::ConversionNote(Describe(image->BandFmt, source), grey);
    result.Reset(eightBit.get());
    g_object_ref(eightBit.get());
    return true;
}

bool CanRead(const std::string& path)
{
    const char* loader = vips_foreign_find_load(path.c_str());
    vips_error_clear();
    return loader != nullptr && BlockedLoader(loader).empty();
}

bool Load(const std::string& path, Ref& image, std::string& error)
{
    const char* loader = vips_foreign_find_load(path.c_str());
    const std::string blocked = loader != nullptr ? BlockedLoader(loader) : "";
    if (!blocked.empty()) {
        error = "this format is read only by libvips' " + blocked +
                ", which is blocked as unsafe for untrusted files";
        return false;
    }
    if (loader == nullptr || vips_call(loader, path.c_str(), image.out(), "access", VIPS_ACCESS_SEQUENTIAL,
                                       "fail_on", VIPS_FAIL_ON_ERROR, nullptr)) {
        error = TakeVipsError();
        return false;
    }
    return rules::WithinSizeLimit(uint64_t(image.get()->Xsize), uint64_t(image.get()->Ysize), error);
}

} // namespace pipeline
