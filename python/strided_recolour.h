// Recolours pixels laid out with any byte strides (numpy's views: slices, negative steps, other
// channel orders) through filter objects of a module, on a worker pool. No Python in here.
#ifndef TARNVIK_PYTHON_STRIDED_RECOLOUR_H
#define TARNVIK_PYTHON_STRIDED_RECOLOUR_H

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "filter_module.h"
#include "row_packing.h"

namespace python {

// One image plane: `data` points at pixel (0, 0), channel 0; the strides are in bytes and may be
// negative or zero.
struct StridedPixels {
    uint8_t* data;
    ptrdiff_t rowStride, pixelStride, channelStride;
};

// Filter objects, their scratch rows and pool threads for one call at a time; the Engines below
// hand them out so that calls from several Python threads run side by side.
class Engine;

class Engines {
public:
    explicit Engines(std::unique_ptr<kit::FilterModule> module);
    ~Engines();

    // Recolours `height` rows of `width` pixels in `layout` from `source` into `destination`,
    // which is either the same pixels (work in place) or memory that does not overlap them.
    // Alpha comes from the source. `threads` (at least 1) caps the threads taking part. False,
    // with `error` set, when memory or filter objects are short: nothing was written then.
    bool Recolour(const StridedPixels& source, const StridedPixels& destination, kit::PixelLayout layout,
                  int width, int height, unsigned threads, std::string& error);

    // A filter object of the module, for its id and id list.
    std::unique_ptr<kit::FilterObject> CreateFilter() { return module_->Create(); }

private:
    std::unique_ptr<kit::FilterModule> module_;
    std::mutex mutex_;
    std::vector<std::unique_ptr<Engine>> idle_;
};

} // namespace python

#endif
