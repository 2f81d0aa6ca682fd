// Batches: each input's output name, clashes refused, a failed file does not stop the others.
#include "batch.h"

#include <set>

#include "file_rules.h"
#include "image_pipeline.h"
#include "platform.h"
#include "print.h"

namespace command {
namespace {

// In a batch: the input's own name, or its name with the format asked for.
std::string BatchOutput(const Options& options, const std::string& input)
{
    std::string name = BaseName(input);
    if (!options.format.empty()) {
        const size_t dot = name.find_last_of('.');
        // The last extension is replaced: with png, "a.b.tif" becomes "a.b.png". A name without a
        // dot, or whose only dot comes first, is kept whole and extended, so ".scan" becomes
        // ".scan.png".
        name = (dot == std::string::npos || dot == 0 ? name : name.substr(0, dot)) + "." + options.format;
    }
    return options.outDir + "/" + name;
}

} // namespace

std::string BaseName(const std::string& path)
{
    // Both separators count on every platform. A path ending in one gives an empty name.
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool RecolourOne(kit::FilterModule& module, const std::string& input, const std::string& output, ProgressLine& line,
                 const std::string& label)
{
    std::string error;
    // Notes and percentages go to the same progress line as they arrive; error is read only after
    // a failure.
    const bool done = pipeline::RecolourFile(
        module, input, output, [&](const std::string& note) { line.Message(note); },
        [&](int percent) { line.Show(label + " " + std::to_string(percent) + "%"); }, error);
    if (!done)
        line.Message(error);
    return done;
}

int RunBatch(kit::FilterModule& module, const Options& options)
{
    std::string error;
    // Done before any input is opened, since without the folder no output could be written.
    if (!rules::MakeOutputFolder(options.outDir, error)) {
        Print(stderr, "tarnvik: %s\n", error.c_str());
        return kFailure;
    }
    ProgressLine line(platform::StderrLineRedraw());
    std::set<std::string> outputs;
    size_t failed = 0;
    const size_t count = options.inputs.size();
    for (size_t i = 0; i < count; ++i) {
        const std::string& input = options.inputs[i];
        const std::string output = BatchOutput(options, input);
        const std::string label = std::to_string(i + 1) + " of " + std::to_string(count) + ": " + BaseName(input);
        // insert reports false when the name is taken: a/x.tif and b/x.tif both map to x.tif, so
        // the second is refused before it can overwrite the first. A name stays taken even if its
        // earlier input failed.
        if (!outputs.insert(output).second) {
            line.Message(input + ": an earlier input already writes " + output);
            ++failed;
        } else if (!RecolourOne(module, input, output, line, label)) {
            ++failed;
        }
        // Counts refused and failed files too, so it ends at the full count.
        line.Show(std::to_string(i + 1) + " of " + std::to_string(count) + " files done");
    }
    // Removes the progress text before the summary goes to the same stream.
    line.Clear();
    if (failed > 0) {
        fprintf(stderr, "tarnvik: %zu of %zu files failed\n", failed, count);
        return kFailure;
    }
    return 0;
}

} // namespace command
