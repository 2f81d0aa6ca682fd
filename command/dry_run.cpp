// Remarks of --dry-run, from the back end's look at each file's header.
#include "dry_run.h"

#include "image_pipeline.h"

namespace tarnvik::command {

std::string DryRunRemarks(const Settings& settings, const std::string& input)
{
    const std::string conversion = settings.srgb ? pipeline::SrgbPreview(input) : "";
    return conversion.empty() ? "" : " (" + conversion + ")";
}

} // namespace tarnvik::command
