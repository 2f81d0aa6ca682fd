// Bands of a strip, each packed into the filter's rows when it is not already in them.
#include "band_filter.h"

#include <stdlib.h>

#include <algorithm>
#include <system_error>
#include <thread>

namespace kit {

size_t StripRows(size_t stride, size_t height)
{
    const size_t stripBytes = size_t(4) << 20;
    const char* asked = getenv("TARNVIK_STRIP_ROWS");
    const long rows = asked != nullptr ? strtol(asked, nullptr, 10) : 0;
    const size_t chosen = rows > 0 ? size_t(rows) : std::max<size_t>(1, stripBytes / std::max<size_t>(1, stride));
    return std::min(chosen, height);
}

bool BandFilter::Start(FilterModule& module, unsigned bands, std::string& error)
{
    filters_.clear();
    try {
        for (unsigned band = 0; band < std::max(1u, bands); ++band) {
            filters_.push_back(module.Create());
            if (!filters_.back()) {
                error = "the module's CreateInstance gave no filter object";
                return false;
            }
        }
        scratch_.resize(filters_.size());
    } catch (const std::bad_alloc&) {
        error = "not enough memory for the filter objects";
        return false;
    }
    return true;
}

bool BandFilter::Recolour(const uint8_t* source, size_t sourceStride, uint8_t* destination,
                          size_t destinationStride, PixelLayout layout, int width, int rows, std::string& error)
{
    if (width <= 0 || rows <= 0)
        return true;
    const bool direct = IsFilterRows(layout, width, sourceStride) && IsFilterRows(layout, width, destinationStride);
    const size_t bands = std::min(filters_.size(), size_t(rows));
    const int rowsPerBand = int((size_t(rows) + bands - 1) / bands);
    // Every band's memory is had here, on the calling thread, before any work starts.
    if (!direct) {
        for (size_t band = 0; band < bands; ++band) {
            if (!scratch_[band].Reserve(width, rowsPerBand)) {
                error = "not enough memory for a strip of " + std::to_string(rows) + " rows";
                return false;
            }
        }
    }
    auto run = [=](size_t band) {
        const int first = int(band) * rowsPerBand;
        const int count = std::min(rowsPerBand, rows - first);
        if (count <= 0)
            return;
        const uint8_t* in = source + size_t(first) * sourceStride;
        uint8_t* out = destination + size_t(first) * destinationStride;
        FilterObject& filter = *filters_[band];
        if (direct) {
            filter.Process(width, count, in, out);
            return;
        }
        uint8_t* packed = scratch_[band].data();
        PackRows(in, sourceStride, layout, width, count, packed);
        filter.Process(width, count, packed, packed);
        UnpackRows(packed, layout, width, count, in, sourceStride, out, destinationStride);
    };
    std::vector<std::thread> workers;
    size_t band = 1;
    try {
        workers.reserve(bands);
        for (; band < bands; ++band)
            workers.emplace_back(run, band);
    } catch (const std::exception&) {
        // No more threads to be had (system_error, bad_alloc): the rest run on this one.
    }
    for (size_t rest = band; rest < bands; ++rest)
        run(rest);
    run(0);
    for (std::thread& worker : workers)
        worker.join();
    return true;
}

} // namespace kit
