// The input's format by libvips' own sniffing, a JPEG's tables through the JPEG walk, a WebP's
// kind through libwebp, and libvips' defaults from its savers' own properties.
#include "kept_quality.h"

#include <stdio.h>
#include <sys/stat.h>

#include <memory>
#include <vector>

#include <webp/decode.h>

#include "jpeg_structure.h"
#include "rules/jpeg_quality_estimate.h"
#include "vips_support.h"

namespace tarnvik::pipeline {
namespace {

struct FileCloser {
    void operator()(FILE* file) const { fclose(file); }
};
using File = std::unique_ptr<FILE, FileCloser>;

// The file an input name stands for: "in.jpg[shrink=2]" is in.jpg, unless a file has that very name.
std::string FileOf(const std::string& input)
{
    struct stat info;
    const size_t open = input.rfind('[');
    if (input.empty() || input.back() != ']' || open == std::string::npos || stat(input.c_str(), &info) == 0)
        return input;
    return input.substr(0, open);
}

// The option names of a saver name's options, lower case, '-' as '_': "out.jpg[Q=90,strip]"
// gives "q" and "strip".
std::vector<std::string> OptionNames(const std::string& name)
{
    std::vector<std::string> names;
    const size_t open = name.rfind('[');
    if (name.empty() || name.back() != ']' || open == std::string::npos)
        return names;
    const std::string options = name.substr(open + 1, name.size() - open - 2);
    for (size_t start = 0; start <= options.size();) {
        const size_t comma = std::min(options.find(',', start), options.size());
        std::string option = options.substr(start, std::min(options.find('=', start), comma) - start);
        for (char& c : option)
            c = c == '-' ? '_' : char(tolower(static_cast<unsigned char>(c)));
        names.push_back(option);
        start = comma + 1;
    }
    return names;
}

bool Has(const std::vector<std::string>& names, const char* name)
{
    for (const std::string& option : names)
        if (option == name)
            return true;
    return false;
}

// The default of the integer property "Q" of libvips' saver `saver` ("jpegsave").
int DefaultQuality(const std::string& saver)
{
    const GType type = vips_type_find("VipsOperation", saver.c_str());
    if (type == 0)
        return 0;
    gpointer made = g_type_class_ref(type);
    const GParamSpec* property = g_object_class_find_property(G_OBJECT_CLASS(made), "Q");
    const int quality = property != nullptr && G_IS_PARAM_SPEC_INT(property) ? G_PARAM_SPEC_INT(property)->default_value : 0;
    g_type_class_unref(made);
    return quality;
}

// The quality a JPEG file was written at, from its tables; 0 when it cannot be told.
int JpegQuality(const std::string& path)
{
    File file(fopen(path.c_str(), "rb"));
    JpegFrame frame;
    std::string damage;
    if (!file || !WalkJpeg(file.get(), false, frame, damage))
        return 0;
    return rules::EstimateJpegQuality(frame.quantTables, frame.quantTablesFound);
}

// True when the WebP file holds lossless image data (libwebp's own reading of its header).
bool LosslessWebp(const std::string& path)
{
    File file(fopen(path.c_str(), "rb"));
    if (!file)
        return false;
    // A profile or metadata may come before the image's header: read on until libwebp can tell.
    std::vector<uint8_t> head;
    WebPBitstreamFeatures features;
    for (size_t size = 4096; size <= (size_t(1) << 24); size *= 4) {
        const size_t had = head.size();
        head.resize(size);
        head.resize(had + fread(head.data() + had, 1, size - had, file.get()));
        const VP8StatusCode status = WebPGetFeatures(head.data(), head.size(), &features);
        if (status == VP8_STATUS_OK)
            return features.format == 2;  // 1 lossy, 2 lossless, 0 mixed (an animation)
        if (status != VP8_STATUS_NOT_ENOUGH_DATA || head.size() < size)
            return false;
    }
    return false;
}

} // namespace

OutputQuality QualityFor(const std::string& input, const SaverTraits& saver, const std::string& saverName)
{
    const bool jpeg = saver.name == "jpegsave", webp = saver.name == "webpsave";
    OutputQuality quality;
    if (!jpeg && !webp)
        return quality;
    const std::vector<std::string> asked = OptionNames(saverName);
    const std::string format = jpeg ? "JPEG" : "WebP";
    const bool lossless = webp && Has(asked, "lossless");
    if (Has(asked, "q") || lossless || Has(asked, "near_lossless")) {
        quality.text = format + (lossless ? " lossless" : " quality") + " as the output's name asks";
        return quality;
    }
    const std::string file = FileOf(input);
    const char* loader = input == "-" ? nullptr : vips_foreign_find_load(file.c_str());
    vips_error_clear();
    const std::string loaderName = loader != nullptr ? loader : "";
    if (jpeg && loaderName == "VipsForeignLoadJpegFile") {
        const int estimated = JpegQuality(file);
        quality.option = "Q=" + std::to_string(rules::KeptJpegQuality(estimated));
        quality.text = rules::KeptJpegQualityText(estimated);
        return quality;
    }
    if (webp && loaderName == "VipsForeignLoadWebpFile" && LosslessWebp(file)) {
        quality.option = "lossless";
        quality.text = "WebP lossless, as the input";
        return quality;
    }
    quality.text = format + " quality " + std::to_string(DefaultQuality(saver.name)) + ", libvips' default";
    return quality;
}

std::string WithSaverOption(const std::string& name, const std::string& option)
{
    if (option.empty())
        return name;
    if (!name.empty() && name.back() == ']' && name.rfind('[') != std::string::npos)
        return name.substr(0, name.size() - 1) + (name[name.size() - 2] == '[' ? "" : ",") + option + "]";
    return name + "[" + option + "]";
}

} // namespace tarnvik::pipeline
