// Bands of a strip, each packed into the filter's BGR rows when it is not already in them.
#include "strip_filter.h"

#include <stdlib.h>

#include <algorithm>
#include <thread>

namespace {

// A strip is cut into bands of whole rows, and each band is filtered in place or through its own
// BGR copy. The band number indexes both the filter objects and the copies, so threads share
// neither. Start must succeed before Recolour, which divides by a band count taken from the number
// of filters; after that, Recolour can run for strip after strip.
void ToFilterRows(const uint8_t* pixels, size_t stride, int width, int rows, int channels, uint8_t* bgr)
{
    const size_t bgrStride = FilterStride(width);
    for (int y = 0; y < rows; ++y) {
        const uint8_t* in = pixels + size_t(y) * stride;
        uint8_t* out = bgr + size_t(y) * bgrStride;
        for (int x = 0; x < width; ++x, in += channels, out += 3) {
            out[0] = in[0];
            out[1] = channels == 1 ? in[0] : in[1];
            out[2] = channels == 1 ? in[0] : in[2];
        }
    }
}

// A fourth channel is not written, so alpha stays as it was in the pixels.
void FromFilterRows(const uint8_t* bgr, int width, int rows, int channels, uint8_t* pixels, size_t stride)
{
    const size_t bgrStride = FilterStride(width);
    for (int y = 0; y < rows; ++y) {
        const uint8_t* in = bgr + size_t(y) * bgrStride;
        uint8_t* out = pixels + size_t(y) * stride;
        for (int x = 0; x < width; ++x, in += 3, out += channels) {
            out[0] = in[0];  // grey in gives grey out: all three bytes are equal
            if (channels > 1) {
                out[1] = in[1];
                out[2] = in[2];
            }
        }
    }
}

} // namespace

size_t StripRows(size_t stride, size_t height)
{
    const size_t stripBytes = size_t(4) << 20;
    const char* asked = getenv("TARNVIK_STRIP_ROWS");
    // Unset, non-numeric, zero or negative values all select the default, which needs a nonzero
    // stride: 6000 bytes gives 4194304 / 6000 = 699 rows.
    const long rows = asked != nullptr ? strtol(asked, nullptr, 10) : 0;
    const size_t chosen = rows > 0 ? size_t(rows) : std::max<size_t>(1, stripBytes / stride);
    return std::min(chosen, height);
}

bool StripFilter::Start(FilterModule& module, unsigned bands, std::string& error)
{
    filters_.clear();
    for (unsigned band = 0; band < std::max(1u, bands); ++band) {
        filters_.push_back(module.Create());
        if (!filters_.back()) {
            error = "the module's CreateInstance gave no filter object";
            return false;
        }
    }
    scratch_.resize(filters_.size());
    return true;
}

void StripFilter::Recolour(uint8_t* pixels, size_t stride, int width, int rows, int channels)
{
    if (width <= 0 || rows <= 0)
        return;
    // BGR rows with any other padding also take the copy, since Process is given no stride.
    const bool direct = channels == 3 && stride == FilterStride(width);
    const size_t bands = std::min(filters_.size(), size_t(rows));
    // Rounding up can leave trailing bands empty: 9 rows in 8 bands give 2 per band, so band 4
    // gets one row and bands 5 to 7 return at once.
    const int rowsPerBand = int((size_t(rows) + bands - 1) / bands);
    auto run = [=](size_t band) {
        const int first = int(band) * rowsPerBand;
        const int count = std::min(rowsPerBand, rows - first);
        if (count <= 0)
            return;
        uint8_t* start = pixels + size_t(first) * stride;
        FilterObject& filter = *filters_[band];
        if (direct) {
            filter.Process(width, count, start, start);
            return;
        }
        std::vector<uint8_t>& bgr = scratch_[band];
        // The vector keeps its capacity between calls, so later strips of the same size allocate
        // nothing.
        bgr.resize(FilterStride(width) * size_t(count));
        ToFilterRows(start, stride, width, count, channels, bgr.data());
        filter.Process(width, count, bgr.data(), bgr.data());
        FromFilterRows(bgr.data(), width, count, channels, start, stride);
    };
    if (bands == 1) {
        run(0);
        return;
    }
    std::vector<std::thread> workers;
    // Band 0 runs on the calling thread, so N bands start N - 1 threads.
    for (size_t band = 1; band < bands; ++band)
        workers.emplace_back(run, band);
    run(0);
    for (std::thread& worker : workers)
        worker.join();
}
