// tarnvik: recolours image files to hue 210° through a Tarnvik filter module loaded at run time.
#include <stdio.h>

#include <string>
#include <vector>

#include "band_filter.h"
#include "batch.h"
#include "batch_plan.h"
#include "file_rules.h"
#include "filter_module.h"
#include "image_pipeline.h"
#include "live_temporaries.h"
#include "memory_budget.h"
#include "module_location.h"
#include "options.h"
#include "platform.h"
#include "print.h"
#include "test_chart.h"

#ifndef TARNVIK_VERSION
#define TARNVIK_VERSION "unknown"
#endif

namespace command {
namespace {

// The chart recoloured in memory, through the same band filter as strips of images.
bool RecolourChart(kit::FilterModule& module, const Image& chart, Image& recoloured, std::string& error)
{
    recoloured = chart;
    kit::BandFilter filter;
    const kit::PixelLayout layout = chart.channels >= 3 ? kit::PixelLayout::kRgb : kit::PixelLayout::kGrey;
    return filter.Start(module, 1, error) && filter.Recolour(recoloured.pixels.data(), size_t(chart.width) * chart.channels,
                                                             layout, chart.width, chart.height, error);
}

int RunDemo(kit::FilterModule& module, const Options& options)
{
    const std::string dir = options.demoDir.empty() ? "out/demo" : options.demoDir;
    std::string error;
    if (!rules::MakeOutputFolder(dir, error)) {
        Print(stderr, "tarnvik: %s\n", error.c_str());
        return kFailure;
    }
    const Image chart = DrawTestChart();
    const std::string before = dir + "/chart.png", after = dir + "/chart-blue.png";
    Image recoloured;
    if (!RecolourChart(module, chart, recoloured, error) || !pipeline::WritePng(chart, before, error) ||
        !pipeline::WritePng(recoloured, after, error)) {
        Print(stderr, "tarnvik: %s\n", error.c_str());
        return kFailure;
    }
    Print(stdout, "%s\n%s\n", before.c_str(), after.c_str());
    return 0;
}

int RunInfo(kit::FilterModule& module, const std::string& modulePath)
{
    std::unique_ptr<kit::FilterObject> filter = module.Create();
    if (!filter) {
        Print(stderr, "tarnvik: %s: CreateInstance gave no filter object\n", modulePath.c_str());
        return kFailure;
    }
    const uint32_t id = filter->Id();
    char idText[5] = {char(id), char(id >> 8), char(id >> 16), char(id >> 24), 0};
    Print(stdout, "module: %s\nfilter id: %s (0x%08X)\nid list:", modulePath.c_str(), idText, id);
    const char* entry = filter->IdList();
    if (entry == nullptr) {
        Print(stdout, " (not available)\n");
        return kFailure;
    }
    Print(stdout, " %.4s", entry);
    for (const char* next = filter->NextIdInList(entry); next != nullptr; next = filter->NextIdInList(next + 1))
        Print(stdout, " %.4s", next + 1);
    Print(stdout, "\n");
    return 0;
}

int Run(const Options& options)
{
    if (options.trustInput)
        pipeline::TrustInput();
    if (options.help) {
        Print(stdout, kUsageText, pipeline::kFormatsText, pipeline::kTrustText, pipeline::kThreadsText);
        return 0;
    }
    if (options.listFormats) {
        Print(stdout, "%s", pipeline::FormatList().c_str());
        return 0;
    }
    if (options.version) {
        Print(stdout, "tarnvik %s\n", TARNVIK_VERSION);
        return 0;
    }
    if (options.plan)
        return PrintPlan(options);
    pipeline::SetThreads(options.threads);
    pipeline::SetMemoryBudget(options.maxMemory == 0 ? budget::kDefaultBytes : options.maxMemory);
    pipeline::SetStandardOutputFormat(options.format);
    const std::string modulePath = options.module.empty() ? DefaultModulePath() : options.module;
    std::string error;
    std::unique_ptr<kit::FilterModule> module = kit::FilterModule::Load(modulePath, error);
    if (!module) {
        Print(stderr, "tarnvik: %s\n", ModuleLoadError(modulePath, error, !options.module.empty()).c_str());
        return kFailure;
    }
    if (options.batchWorker)
        return pipeline::ServeBatch(*module);
    if (options.info)
        return RunInfo(*module, modulePath);
    if (options.demo)
        return RunDemo(*module, options);
    if (!options.outDir.empty())
        return RunBatch(*module, modulePath, options);
    ProgressLine line(platform::StderrLineRedraw());
    const bool done = RecolourOne(*module, options.inputs[0], options.inputs[1], line, BaseName(options.inputs[0]));
    line.Clear();
    return done ? 0 : kFailure;
}

} // namespace
} // namespace command

int main(int argc, char** argv)
{
    std::string error;
    std::vector<std::string> arguments;
    if (!platform::Arguments(argc, argv, arguments, error) || !pipeline::Start(argv[0], error)) {
        command::Print(stderr, "tarnvik: %s\n", error.c_str());
        return command::kFailure;
    }
    temporaries::InstallInterruptHandlers();
    std::vector<char*> pointers;
    for (std::string& argument : arguments)
        pointers.push_back(&argument[0]);
    pointers.push_back(nullptr);
    command::Options options;
    int status = command::ParseOptions(int(arguments.size()), pointers.data(), options);
    if (status == 0)
        status = command::Run(options);
    pipeline::Stop();
    return status;
}
