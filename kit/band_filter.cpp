// Strips in passes of a few rows on threads, each packed into the filter's rows when it is not
// already in them.
#include "band_filter.h"

#include <stdlib.h>

#include <algorithm>
#include <atomic>

namespace kit {
namespace {

// Bytes of packed rows per pass: well inside a core's second-level cache.
const size_t kPassBytes = size_t(96) << 10;

} // namespace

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
    // The rows go in passes of a few rows, which the threads take in turn until none are left:
    // a pass's packed copy stays in the core's cache between packing, filtering and unpacking,
    // and a thread on a busy core does fewer passes rather than holding the others up.
    const int rowsPerPass = int(std::min<size_t>(size_t(rows), std::max<size_t>(1, kPassBytes / FilterStride(width))));
    const size_t passes = (size_t(rows) + size_t(rowsPerPass) - 1) / size_t(rowsPerPass);
    const size_t bands = std::min(filters_.size(), passes);
    // Every thread's memory is had here, on the calling thread, before any work starts.
    if (!direct) {
        for (size_t band = 0; band < bands; ++band) {
            if (!scratch_[band].Reserve(width, rowsPerPass)) {
                error = "not enough memory for a strip of " + std::to_string(rows) + " rows";
                return false;
            }
        }
    }
    std::atomic<size_t> nextPass(0);
    auto run = [&, direct, rowsPerPass, passes](size_t band) {
        FilterObject& filter = *filters_[band];
        for (size_t pass; (pass = nextPass.fetch_add(1)) < passes;) {
            const int first = int(pass) * rowsPerPass;
            const int count = std::min(rowsPerPass, rows - first);
            const uint8_t* in = source + size_t(first) * sourceStride;
            uint8_t* out = destination + size_t(first) * destinationStride;
            if (direct) {
                filter.Process(width, count, in, out);
                continue;
            }
            uint8_t* packed = scratch_[band].data();
            PackRows(in, sourceStride, layout, width, count, packed);
            filter.Process(width, count, packed, packed);
            UnpackRows(packed, layout, width, count, in, sourceStride, out, destinationStride);
        }
    };
    pool_.Run(bands, run);
    return true;
}

} // namespace kit
