// Throughput of Process on each pixel path, with the baselines it is judged against: memcpy of
// the same buffer, the scalar path, and (when OpenCV is there) OpenCV's BGR -> HSV -> BGR round
// trip with the hue set. Reports megapixels per second ("Mpx" column, a rate) and, at the end,
// the ratios, each the median of its repetitions (run with --benchmark_repetitions and
// --benchmark_enable_random_interleaving so that the contenders take turns on a busy machine).
// --image=NAME:FILE (repeatable) adds Process, the vector path and memcpy on a 4096 x 4096 raw
// RGB file (bench/bench_images.sh makes them), named NAME in place of the size.
#include <stdio.h>
#include <string.h>

#include <deque>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#ifdef TARNVIK_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

#include <tarnvik/filter_interface.h>
#include "pixel_paths.h"
#include "ratio_reporter.h"
#include "recolour_image.h"
#include "row_packing.h"

namespace {

// Measures recolouring speed over several image shapes, for Process as callers reach it and for
// each pixel path the CPU can run, next to the baselines. main registers one case per size and
// variant, RatioReporter collects the times during the run, and PrintRatios then looks them up by
// the same composed names. Those names are the only link between registration and the ratio table,
// so a change to a prefix or a size name must be made on both sides.
struct Size {
    int width, height;
    const char* name;
};
// The last shape has 262144 rows of one pixel, so the cost per row dominates; the others have
// longer rows.
const Size kSizes[] = {{64, 64, "64x64"}, {1024, 1024, "1024x1024"}, {4096, 4096, "4096x4096"},
                       {1, 1 << 18, "1x262144"}};

// A buffer of the image's layout filled with varied colours.
std::vector<uint8_t> MakeImage(const Size& size)
{
    // The stride may exceed the pixel bytes of a row, so the buffer is sized from it and any
    // padding is filled too.
    const size_t stride = size_t(FilterRowStride(size.width));
    std::vector<uint8_t> image(stride * size_t(size.height));
    uint32_t seed = 1;
    for (uint8_t& byte : image) {
        seed = seed * 1664525u + 1013904223u;
        byte = uint8_t(seed >> 24);
    }
    return image;
}

const int kFileSide = 4096;

// A raw RGB file of kFileSide x kFileSide pixels in the filter's layout; empty when unreadable.
std::vector<uint8_t> ReadImageFile(const std::string& file)
{
    std::vector<uint8_t> rgb(size_t(kFileSide) * kFileSide * 3);
    FILE* in = fopen(file.c_str(), "rb");
    const bool whole = in && fread(rgb.data(), 1, rgb.size(), in) == rgb.size() && fgetc(in) == EOF;
    if (in)
        fclose(in);
    if (!whole)
        return {};
    std::vector<uint8_t> rows(tarnvik::kit::FilterStride(kFileSide) * kFileSide);
    tarnvik::kit::PackRows(rgb.data(), size_t(kFileSide) * 3, tarnvik::kit::PixelLayout::kRgb, kFileSide, kFileSide,
                           rows.data());
    return rows;
}

void SetPixelRate(benchmark::State& state, const Size& size)
{
    // The width becomes double first, so the product is not computed in int. A 64x64 image counts
    // as 0.004096 megapixels per iteration.
    state.counters["Mpx"] = benchmark::Counter(double(size.width) * size.height * 1e-6,
                                                 benchmark::Counter::kIsIterationInvariantRate);
}

void BenchPath(benchmark::State& state, Size size, const std::vector<uint8_t>* image, tarnvik::PixelPath path)
{
    const std::vector<uint8_t>& source = *image;
    std::vector<uint8_t> destination(source.size());
    for (auto _ : state) {
        tarnvik::RecolourImage(size.width, size.height, source.data(), destination.data(), path);
        benchmark::DoNotOptimize(destination.data());
    }
    SetPixelRate(state, size);
}

void BenchProcess(benchmark::State& state, Size size, const std::vector<uint8_t>* image)
{
    const std::vector<uint8_t>& source = *image;
    FilterInterface* filter = CreateInstance();
    std::vector<uint8_t> destination(source.size());
    for (auto _ : state) {
        filter->Process(size.width, size.height, source.data(), destination.data(), 0);
        benchmark::DoNotOptimize(destination.data());
    }
    SetPixelRate(state, size);
    delete filter;
}

void BenchMemcpy(benchmark::State& state, Size size, const std::vector<uint8_t>* image)
{
    const std::vector<uint8_t>& source = *image;
    std::vector<uint8_t> destination(source.size());
    for (auto _ : state) {
        memcpy(destination.data(), source.data(), source.size());
        benchmark::DoNotOptimize(destination.data());
    }
    SetPixelRate(state, size);
}

#ifdef TARNVIK_HAVE_OPENCV
void BenchOpenCv(benchmark::State& state, Size size)
{
    cv::setNumThreads(1);
    std::vector<uint8_t> source = MakeImage(size), destination(source.size());
    const size_t stride = size_t(FilterRowStride(size.width));
    cv::Mat in(size.height, size.width, CV_8UC3, source.data(), stride);
    cv::Mat out(size.height, size.width, CV_8UC3, destination.data(), stride);
    cv::Mat hsv;
    for (auto _ : state) {
        cv::cvtColor(in, hsv, cv::COLOR_BGR2HSV);
        for (int row = 0; row < hsv.rows; ++row) {
            uint8_t* pixel = hsv.ptr<uint8_t>(row);
            for (int x = 0; x < hsv.cols; ++x)
                pixel[3 * x] = 105;  // OpenCV's 8-bit hue is degrees / 2: 210° is 105
        }
        cv::cvtColor(hsv, out, cv::COLOR_HSV2BGR);
        benchmark::DoNotOptimize(destination.data());
    }
    SetPixelRate(state, size);
}
#endif

// The ratios are of times, so above 1 in the first two columns means Process is faster, while in
// the last it means Process is slower than a copy.
void PrintRatios(const RatioReporter& reporter)
{
    auto time = [&](const std::string& name) { return reporter.Time(name); };
    printf("\nRatios, one thread (Process = the path dispatch picks):\n");
    printf("%-12s %18s %18s %18s\n", "image", "scalar / Process", "OpenCV / Process", "Process / memcpy");
    for (const Size& size : kSizes) {
        const std::string s = size.name;
        const double process = time("Process/" + s);
        // Process was filtered out or failed, so the row has no divisor.
        if (process == 0)
            continue;
        const double scalar = time("Path/Scalar/" + s), opencv = time("OpenCV/" + s),
                     memcpyTime = time("memcpy/" + s);
        printf("%-12s %18.2f ", size.name, scalar / process);
        if (opencv > 0)
            printf("%18.2f ", opencv / process);
        else
            printf("%18s ", "(no OpenCV)");
        // Prints 0.00 when memcpy did not run, rather than dividing by zero.
        printf("%18.2f\n", memcpyTime > 0 ? process / memcpyTime : 0.0);
    }
}

// The goal lines: the vector path on BGR rows against memcpy of the same bytes.
void PrintGoals(const RatioReporter& reporter, const std::vector<std::string>& imageNames)
{
    for (int p = 0; p < tarnvik::kPixelPaths; ++p) {
        const tarnvik::PixelPath path = tarnvik::PixelPath(p);
        const std::string pathName = tarnvik::PixelPathName(path);
        if (pathName != "Avx2" || !tarnvik::CpuRunsPath(path))
            continue;
        // The files given, else the noise made here.
        const std::vector<std::string> images = imageNames.empty() ? std::vector<std::string>{"4096x4096"} : imageNames;
        for (const std::string& image : images) {
            const double vector = reporter.Time("Path/" + pathName + "/" + image),
                         copy = reporter.Time("memcpy/" + image);
            if (vector > 0 && copy > 0)
                printf("AVX2 path / memcpy (BGR rows, 4096 x 4096, one thread, %s): %.2f x (goal <= 2.0 x)\n",
                       image == "4096x4096" ? "noise" : image.c_str(), vector / copy);
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    // Stable addresses: each benchmark keeps a pointer to its image.
    std::deque<std::vector<uint8_t>> images;
    std::vector<std::string> imageNames;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i], prefix = "--image=";
        if (argument.compare(0, prefix.size(), prefix) != 0)
            continue;
        const size_t colon = argument.find(':', prefix.size());
        const std::string name = argument.substr(prefix.size(), colon - prefix.size());
        images.push_back(colon == std::string::npos ? std::vector<uint8_t>() : ReadImageFile(argument.substr(colon + 1)));
        if (images.back().empty()) {
            fprintf(stderr, "%s: want --image=NAME:FILE, FILE %d x %d raw RGB\n", argument.c_str(), kFileSide, kFileSide);
            return 2;
        }
        imageNames.push_back(name);
        const Size size{kFileSide, kFileSide, nullptr};
        const std::vector<uint8_t>* image = &images.back();
        benchmark::RegisterBenchmark(("Process/" + name).c_str(), BenchProcess, size, image);
        for (int p = 0; p < tarnvik::kPixelPaths; ++p) {
            const tarnvik::PixelPath path = tarnvik::PixelPath(p);
            if (tarnvik::CpuRunsPath(path) && std::string(tarnvik::PixelPathName(path)) != "Scalar")
                benchmark::RegisterBenchmark(("Path/" + std::string(tarnvik::PixelPathName(path)) + "/" + name).c_str(),
                                             BenchPath, size, image, path);
        }
        benchmark::RegisterBenchmark(("memcpy/" + name).c_str(), BenchMemcpy, size, image);
    }
    for (const Size& size : kSizes) {
        images.push_back(MakeImage(size));
        const std::vector<uint8_t>* image = &images.back();
        benchmark::RegisterBenchmark(("Process/" + std::string(size.name)).c_str(), BenchProcess, size, image);
        // The paths of this CPU only: another family's vector path is not built in.
        for (int p = 0; p < tarnvik::kPixelPaths; ++p) {
            const tarnvik::PixelPath path = tarnvik::PixelPath(p);
            if (tarnvik::CpuRunsPath(path))
                benchmark::RegisterBenchmark(
                    ("Path/" + std::string(tarnvik::PixelPathName(path)) + "/" + size.name).c_str(), BenchPath,
                    size, image, path);
        }
        benchmark::RegisterBenchmark(("memcpy/" + std::string(size.name)).c_str(), BenchMemcpy, size, image);
#ifdef TARNVIK_HAVE_OPENCV
        benchmark::RegisterBenchmark(("OpenCV/" + std::string(size.name)).c_str(), BenchOpenCv, size);
#endif
    }
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    PrintRatios(reporter);
    PrintGoals(reporter, imageNames);
    benchmark::Shutdown();
    return 0;
}
