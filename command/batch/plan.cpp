// Output names and the clash rules of a batch, and the walk through folder inputs.
#include "batch/plan.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <set>
#include <thread>

#include "image_pipeline.h"
#include "platform.h"
#include "rules/loader_options.h"

namespace tarnvik::command {
namespace {

// `name` (a path under the output folder) with the format asked for.
std::string WithFormat(const Options& options, const std::string& name)
{
    if (options.format.empty())
        return name;
    const size_t dot = name.find_last_of('.'), slash = name.find_last_of(platform::kFolderSeparators);
    const bool hasExtension = dot != std::string::npos && dot != 0 && (slash == std::string::npos || dot > slash + 1);
    return (hasExtension ? name.substr(0, dot) : name) + "." + options.format;
}

struct Candidate {
    std::string input, relative;  // relative: the output's name under the output folder
    bool inFolder;                // found in a folder input, not named on the command line
};

// True the first time a folder is reached, however it is reached.
bool FirstVisit(const std::string& folder, std::set<std::string>& walked)
{
    const std::string identity = platform::FolderIdentity(folder);
    return identity.empty() || walked.insert(identity).second;
}

// The files of `folder` into `files` (relative names under the output folder), and with
// `recursive` those of its subfolders, except the output folder itself. Links to folders are not
// followed, and a folder reached again (a bind mount of its parent, say) is not walked again: a
// loop would otherwise never end. Entries that are no regular file, or cannot be read, fail with
// their reason. Returns how many subfolders it holds, the output folder and links left out.
size_t WalkFolder(const std::string& folder, const std::string& relative, const Options& options,
                const std::string& outDir, std::set<std::string>& walked, std::vector<Candidate>& files,
                BatchPlan& plan)
{
    std::vector<platform::FolderEntry> entries;
    if (!platform::ListFolder(folder, entries)) {
        plan.refused.push_back({folder, "cannot read the folder: " + platform::LastErrorText()});
        return 0;
    }
    // By name, so that a batch walks a folder the same way every time.
    std::sort(entries.begin(), entries.end(),
              [](const platform::FolderEntry& a, const platform::FolderEntry& b) { return a.name < b.name; });
    size_t subfolders = 0;
    for (const platform::FolderEntry& entry : entries) {
        const std::string path = folder + "/" + entry.name, name = relative + entry.name;
        std::string reason;
        if (entry.folder && !entry.linked && platform::CanonicalPath(path) != outDir)
            ++subfolders;
        if (!entry.folder) {
            if (platform::IsReadableFile(path, reason))
                files.push_back({path, name, true});
            else
                plan.refused.push_back({path, reason});
        } else if (options.recursive && entry.linked) {
            ++plan.linkedFolders;
        } else if (options.recursive && platform::CanonicalPath(path) != outDir && FirstVisit(path, walked)) {
            plan.folders.push_back(options.outDir + "/" + name);
            WalkFolder(path, name + "/", options, outDir, walked, files, plan);
        }
    }
    return subfolders;
}

// Which of `files` a loader reads, judged on every core: each file is opened to be judged by
// its content, which takes a while for a folder of thousands. Named files are not judged.
std::vector<char> Readable(const std::vector<Candidate>& files)
{
    std::vector<char> readable(files.size(), 1);
    std::atomic<size_t> next(0);
    const auto judge = [&]() {
        try {
            for (size_t i = next++; i < files.size(); i = next++)
                readable[i] = !files[i].inFolder || pipeline::CanRead(files[i].input);
        } catch (const std::exception&) {
            // Out of memory: the files not judged go to the batch, which says what fails.
        }
    };
    std::vector<std::thread> threads;
    try {
        for (unsigned i = 1; i < platform::ProcessorCount() && i < files.size(); ++i)
            threads.emplace_back(judge);
    } catch (const std::exception&) {
        // No more threads to be had: those there are judge the rest.
    }
    judge();
    for (std::thread& thread : threads)
        thread.join();
    return readable;
}

// "dir/multi.tif[page=1]" names dir/multi.tif with loader options: its output is named after the
// file. A file of that very name is that file.
std::string WithoutLoaderOptions(const std::string& name)
{
    const rules::NameWithOptions split = rules::SplitLoaderOptions(name);
    return !split.hasOptions || platform::Exists(name) ? name : split.file;
}

} // namespace

std::string BaseName(const std::string& path)
{
    const size_t slash = path.find_last_of(platform::kFolderSeparators);
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

BatchPlan PlanBatch(const Options& options)
{
    BatchPlan plan;
    const std::string outDir = platform::CanonicalPath(options.outDir);
    std::vector<Candidate> found, candidates;
    std::set<std::string> walked;
    for (const std::string& input : options.inputs) {
        if (!platform::IsFolder(input)) {
            found.push_back({input, BaseName(WithoutLoaderOptions(input)), false});
        } else if (FirstVisit(input, walked)) {  // a folder named twice is walked once
            const size_t before = found.size();
            const size_t subfolders = WalkFolder(input, "", options, outDir, walked, found, plan);
            if (subfolders > 0 && found.size() == before && !options.recursive)
                plan.refused.push_back({input, "holds only subfolders, whose files --recursive takes"});
            else if (!options.recursive)
                plan.skippedFolders += subfolders;
        }
    }
    // Files in folders that no loader reads are skipped; named files go on to fail with a reason.
    const std::vector<char> readable = Readable(found);
    for (size_t i = 0; i < found.size(); ++i) {
        if (readable[i])
            candidates.push_back(std::move(found[i]));
        else
            ++plan.skipped;
    }
    // Every input's own file, so that no output lands on another input before it is read.
    std::map<std::string, std::string> inputs;
    for (const Candidate& candidate : candidates)
        inputs.emplace(platform::CanonicalPath(candidate.input), candidate.input);
    std::set<std::string> claimed;
    for (const Candidate& candidate : candidates) {
        const std::string output = options.outDir + "/" + WithFormat(options, candidate.relative);
        const std::string file = platform::CanonicalPath(outDir + "/" + WithFormat(options, candidate.relative));
        const auto input = inputs.find(file);
        if (input != inputs.end() && platform::CanonicalPath(candidate.input) != file) {
            plan.refused.push_back({candidate.input, "its output " + output + " would replace the input " + input->second});
        } else if (!claimed.insert(file).second) {
            plan.refused.push_back({candidate.input, "an earlier input already writes " + output});
        } else if (options.noClobber && platform::Exists(output)) {
            plan.kept.push_back({candidate.input, output, candidate.relative, 0});
        } else {
            plan.files.push_back({candidate.input, output, candidate.relative, platform::FileSize(candidate.input)});
        }
    }
    return plan;
}

} // namespace tarnvik::command
