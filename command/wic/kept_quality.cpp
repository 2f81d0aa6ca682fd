// The kept quality, and what --dry-run says of it, from the input's header walk.
#include "kept_quality.h"

#include <stdint.h>

#include "header_size.h"
#include "image_pipeline.h"
#include "rules/jpeg_quality_estimate.h"
#include "utf16.h"

namespace tarnvik::pipeline {

OutputName WithInputQuality(const OutputName& name, bool jpeg, int estimated)
{
    // A quality of 0 means the name gave none, since Q=1..100 is stored as 0.01 to 1; a kept 90
    // likewise becomes 0.9.
    OutputName kept = name;
    if (jpeg && name.container == GUID_ContainerFormatJpeg && name.quality == 0)
        kept.quality = float(rules::KeptJpegQuality(estimated)) / 100;
    return kept;
}

// Empty when the output's name does not parse or is not a JPEG's, so there is nothing to say.
std::string QualityText(const std::string& input, const std::string& output, const std::string&)
{
    OutputName name;
    std::string error;
    if (!ParseOutputName(output, name, error) || name.container != GUID_ContainerFormatJpeg)
        return "";
    if (name.quality > 0)
        return "JPEG quality as the output's name asks";
    // A header that cannot be read is no error here: like an input that is not JPEG, it falls
    // through to the default text.
    HeaderSize size;
    if (ReadHeaderSize(kit::Widen(input), UINT64_MAX, size, error) && size.jpeg)
        return rules::KeptJpegQualityText(size.jpegQuality);
    return "JPEG quality: the system encoder's default";
}

} // namespace tarnvik::pipeline
