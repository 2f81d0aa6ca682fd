// The options a name carries ("out.jpg[Qx=90]", "in.tif[foo=1]"), tried on a fresh saver or
// loader operation without building it, so that a misspelt option is a usage error before any
// image is decoded.
#include <sys/stat.h>

#include <string>

#include "image_pipeline.h"
#include "vips_support.h"

namespace tarnvik::pipeline {
namespace {

// Sets `options` ("Q=90,strip") on a new `operation` (none found: true, the name's own failure
// is said elsewhere), as libvips does for a name; false, with the usage line for `name` and
// libvips' reason ("jpegsave: no property named `Qx'"), when the operation has no such property
// or cannot take the value. `kind` is "saver" or "loader".
bool TakesOptions(const char* operation, const std::string& options, const std::string& name, const char* kind,
                  std::string& error)
{
    VipsOperation* made = operation != nullptr ? vips_operation_new(operation) : nullptr;
    if (made == nullptr) {
        vips_error_clear();
        return true;
    }
    const bool taken = vips_object_set_from_string(VIPS_OBJECT(made), options.c_str()) == 0;
    g_object_unref(made);
    if (!taken)
        error = "'" + name + "': " + kind + " " + TakeVipsError();
    return taken;
}

// The text between the last '[' and a closing ']' of `name`; empty when it has none.
std::string OptionsOf(const std::string& name)
{
    const size_t open = name.rfind('[');
    if (name.empty() || name.back() != ']' || open == std::string::npos)
        return "";
    return name.substr(open + 1, name.size() - open - 2);
}

} // namespace

bool SaverTakesOptions(const std::string& output, std::string& error)
{
    const std::string options = OptionsOf(output);
    // No saver at all for the name is CanWrite's to say.
    return options.empty() || TakesOptions(vips_foreign_find_save(output.c_str()), options, output, "saver", error);
}

bool LoaderTakesOptions(const std::string& input, std::string& error)
{
    struct stat info;
    const std::string options = OptionsOf(input);
    if (options.empty() || stat(input.c_str(), &info) == 0)  // a file of that very name is itself
        return true;
    // libvips picks the loader by the file's first bytes; a file that cannot be opened is the
    // file's own failure, said when it is read.
    return TakesOptions(vips_foreign_find_load(input.c_str()), options, input, "loader", error);
}

} // namespace tarnvik::pipeline
