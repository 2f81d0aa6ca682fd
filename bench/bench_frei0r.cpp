// One 3840 x 2160 RGBA frame through the frei0r plug-in's f0r_update (loaded as hosts load it,
// with Tarnvik.so beside it), against memcpy of the frame; and the two ways an update can go,
// timed through the kit directly: recolour into the output frame, or copy and recolour in place.
#include <dlfcn.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

extern "C" {
#include <frei0r.h>
}

#include "strip_recolourer.h"
#include "ratio_reporter.h"

namespace {

// Times the same frame size through the plug-in's update function, through the kit's filter with
// two strategies, and through plain memcpy. main registers the cases, Google Benchmark runs them,
// and RatioReporter keeps each time by name for the table printed afterwards. Loading libraries,
// filling buffers and starting the filter come before the timed loops, so they do not count. The
// names looked up after the run must match the registered ones plus the suffix that UseRealTime
// adds.
const unsigned kWidth = 3840, kHeight = 2160;
// Widened to size_t before multiplying; the product is 33,177,600 bytes.
const size_t kBytes = size_t(kWidth) * kHeight * 4;

// A linear congruential generator with a fixed seed, so runs see the same bytes. The state wraps
// modulo 2^32, and the top byte is taken because the low bits of such a generator repeat quickly.
// From seed 1 the first state is 1015568748, which gives the byte 60.
std::vector<uint8_t> MakeFrame()
{
    std::vector<uint8_t> frame(kBytes);
    uint32_t seed = 1;
    for (uint8_t& byte : frame) {
        seed = seed * 1664525u + 1013904223u;
        byte = uint8_t(seed >> 24);
    }
    return frame;
}

void SetFrameRate(benchmark::State& state)
{
    // One frame per iteration: the library multiplies by the iteration count and divides by the
    // elapsed time, which gives frames per second.
    state.counters["frames"] = benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate);
}

void BenchUpdate(benchmark::State& state, bool inPlace)
{
    // RTLD_NOW resolves symbols at load, so no lazy binding falls inside the timed loop.
    void* plugin = dlopen(TARNVIK_FREI0R_PLUGIN, RTLD_NOW | RTLD_LOCAL);
    if (plugin == nullptr) {
        state.SkipWithError(dlerror());
        return;
    }
    auto construct = reinterpret_cast<f0r_instance_t (*)(unsigned, unsigned)>(dlsym(plugin, "f0r_construct"));
    auto update = reinterpret_cast<void (*)(f0r_instance_t, double, const uint32_t*, uint32_t*)>(dlsym(plugin, "f0r_update"));
    auto destruct = reinterpret_cast<void (*)(f0r_instance_t)>(dlsym(plugin, "f0r_destruct"));
    f0r_instance_t instance = construct(kWidth, kHeight);
    if (instance == nullptr) {
        state.SkipWithError("f0r_construct gave no instance");
    } else {
        std::vector<uint8_t> in = MakeFrame(), out(kBytes);
        // In place, source and destination are the same buffer.
        uint8_t* source = inPlace ? out.data() : in.data();
        for (auto _ : state) {
            update(instance, 0.0, reinterpret_cast<const uint32_t*>(source), reinterpret_cast<uint32_t*>(out.data()));
            benchmark::DoNotOptimize(out.data());
        }
        // Must come before dlclose, which may unmap the code of destruct.
        destruct(instance);
    }
    dlclose(plugin);
    SetFrameRate(state);
}

// The plug-in's own way (source to destination in bands) or a copy first and bands in place.
void BenchStrategy(benchmark::State& state, bool copyFirst)
{
    std::string error;
    std::unique_ptr<tarnvik::kit::FilterModule> module = tarnvik::kit::FilterModule::Load(TARNVIK_MODULE_FILE, error);
    tarnvik::kit::StripRecolourer filter;
    // Start is reached only with a loaded module, and hardware_concurrency may return 0, hence the
    // floor of one. The filter is declared after the module, so it is destroyed first.
    if (!module || !filter.Start(*module, std::max(1u, std::thread::hardware_concurrency()), error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    std::vector<uint8_t> in = MakeFrame(), out(kBytes);
    const size_t stride = size_t(kWidth) * 4;
    for (auto _ : state) {
        if (copyFirst) {
            // The copy is inside the timed loop because it is part of this strategy's cost.
            memcpy(out.data(), in.data(), kBytes);
            filter.Recolour(out.data(), stride, tarnvik::kit::PixelLayout::kRgba, kWidth, kHeight, error);
        } else {
            filter.Recolour(in.data(), stride, out.data(), stride, tarnvik::kit::PixelLayout::kRgba, kWidth, kHeight, error);
        }
        benchmark::DoNotOptimize(out.data());
    }
    SetFrameRate(state);
}

void BenchMemcpy(benchmark::State& state)
{
    std::vector<uint8_t> in = MakeFrame(), out(kBytes);
    for (auto _ : state) {
        memcpy(out.data(), in.data(), kBytes);
        benchmark::DoNotOptimize(out.data());
    }
    SetFrameRate(state);
}

} // namespace

int main(int argc, char** argv)
{
    // Wall time, because CPU time of the calling thread would leave out work done on other
    // threads.
    benchmark::RegisterBenchmark("f0r_update/3840x2160/into_another_frame", BenchUpdate, false)->UseRealTime();
    benchmark::RegisterBenchmark("f0r_update/3840x2160/in_place", BenchUpdate, true)->UseRealTime();
    benchmark::RegisterBenchmark("bands/3840x2160/source_to_destination", BenchStrategy, false)->UseRealTime();
    benchmark::RegisterBenchmark("bands/3840x2160/memcpy_then_in_place", BenchStrategy, true)->UseRealTime();
    benchmark::RegisterBenchmark("memcpy/3840x2160", BenchMemcpy)->UseRealTime();
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double memcpyTime = reporter.Time("memcpy/3840x2160/real_time");
    // Time gives 0 for a case that did not run, for instance one filtered out on the command line;
    // without the memcpy time there is nothing to divide by.
    if (memcpyTime > 0) {
        printf("\nRatios to memcpy of the frame (goal for f0r_update: at most 2.5):\n");
        for (const char* name : {"f0r_update/3840x2160/into_another_frame", "f0r_update/3840x2160/in_place",
                                 "bands/3840x2160/source_to_destination", "bands/3840x2160/memcpy_then_in_place"}) {
            const double time = reporter.Time(std::string(name) + "/real_time");
            if (time > 0)
                printf("%-42s %6.2f\n", name, time / memcpyTime);
        }
    }
    benchmark::Shutdown();
    return 0;
}
