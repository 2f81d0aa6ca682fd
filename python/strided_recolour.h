// Recolours pixels laid out with any byte strides (numpy's views: slices, negative steps, other
// channel orders) through the kit's strip recolourers, kept for the next call. No Python in here.
#ifndef TARNVIK_PYTHON_STRIDED_RECOLOUR_H
#define TARNVIK_PYTHON_STRIDED_RECOLOUR_H

#include <stddef.h>
#include <stdint.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "filter_module.h"
#include "row_packing.h"
#include "strip_recolourer.h"

namespace tarnvik::python {

// One image plane: `data` points at pixel (0, 0), channel 0; the strides are in bytes and may be
// negative or zero.
struct StridedPixels {
    uint8_t* data;
    ptrdiff_t rowStride, pixelStride, channelStride;
};

// One per process: a child made by fork forgets the recolourers kept before it (their pool
// threads do not exist in the child, and a pool waiting for them would wait for ever) and makes
// new ones as it needs them.
class Engines {
public:
    explicit Engines(std::unique_ptr<kit::FilterModule> module);

    // Recolours `height` rows of `width` pixels in `layout` from `source` into `destination`,
    // which is either the same pixels (work in place) or memory that does not overlap them, on
    // `threads` threads (at least 1). Alpha comes from the source. False, with `error` set, when
    // memory or filter objects are short: nothing was written then. Any number of callers.
    bool Recolour(const StridedPixels& source, const StridedPixels& destination, kit::PixelLayout layout,
                  int width, int height, unsigned threads, std::string& error);

    // A filter object of the module, for its id and id list.
    std::unique_ptr<kit::FilterObject> CreateFilter() { return module_->Create(); }

private:
    static void BeforeFork();
    static void InParentAfterFork();
    static void InChildAfterFork();

    std::unique_ptr<kit::FilterModule> module_;
    std::mutex mutex_;
    // Recolourers not in use, by their number of threads; a call takes one or makes one.
    std::map<unsigned, std::vector<std::unique_ptr<kit::StripRecolourer>>> idle_;
};

} // namespace tarnvik::python

#endif
