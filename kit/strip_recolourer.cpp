// Strips in passes of a few rows on threads, each packed into the filter's rows when it is not
// already in them.
#include "strip_recolourer.h"

#include <stdlib.h>

#include <algorithm>
#include <atomic>

namespace tarnvik::kit {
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

bool StripRecolourer::Start(FilterModule& module, unsigned threads, std::string& error)
{
    filters_.clear();
    try {
        for (unsigned thread = 0; thread < std::max(1u, threads); ++thread) {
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

bool StripRecolourer::Recolour(const uint8_t* source, size_t sourceStride, uint8_t* destination,
                          size_t destinationStride, PixelLayout layout, int width, int rows, std::string& error)
{
    if (width <= 0 || rows <= 0)
        return true;
    const bool direct = NeedsNoCopy(layout, width, sourceStride, destinationStride);
    // The rows go in passes of a few rows, which the threads take in turn until none are left:
    // a pass's packed copy stays in the core's cache between packing, filtering and unpacking,
    // and a thread on a busy core does fewer passes rather than holding the others up.
    const int rowsPerPass = int(std::min<size_t>(size_t(rows), std::max<size_t>(1, kPassBytes / FilterStride(width))));
    const size_t passes = (size_t(rows) + size_t(rowsPerPass) - 1) / size_t(rowsPerPass);
    const size_t threads = std::min(filters_.size(), passes);
    // Every thread's memory is had here, on the calling thread, before any work starts.
    if (!direct) {
        for (size_t thread = 0; thread < threads; ++thread) {
            if (!scratch_[thread].Reserve(width, rowsPerPass)) {
                error = "not enough memory for a strip of " + std::to_string(rows) + " rows";
                return false;
            }
        }
    }
    std::atomic<size_t> nextPass(0);
    auto run = [&, rowsPerPass, passes](size_t thread) {
        FilterObject& filter = *filters_[thread];
        uint8_t* packed = scratch_[thread].data();
        for (size_t pass; (pass = nextPass.fetch_add(1)) < passes;) {
            const int first = int(pass) * rowsPerPass;
            RecolourRows(filter, source + size_t(first) * sourceStride, sourceStride,
                         destination + size_t(first) * destinationStride, destinationStride, layout, width,
                         std::min(rowsPerPass, rows - first), packed);
        }
    };
    pool_.Run(threads, run);
    return true;
}

} // namespace tarnvik::kit
