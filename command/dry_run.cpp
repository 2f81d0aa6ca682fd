// Remarks of --dry-run, from the back end's look at each file's header.
#include "dry_run.h"

#include "image_pipeline.h"

namespace tarnvik::command {

std::string DryRunRemarks(const Settings& settings, const std::string& input, const std::string& output)
{
    const std::string conversion = settings.srgb ? pipeline::SrgbPreview(input) : "";
    const std::string quality = pipeline::QualityText(input, output, settings.format);
    const std::string remarks = conversion + (!conversion.empty() && !quality.empty() ? "; " : "") + quality;
    return remarks.empty() ? "" : " (" + remarks + ")";
}

} // namespace tarnvik::command
