// Recolours strips of rows, in place or into another buffer, through filter objects of a module:
// the strip goes in passes of a few rows that the threads of a kept pool take in turn, each
// thread with a filter object of its own. For hosts that hand out whole strips (WIC, GEGL,
// GIMP, frei0r, the demo chart).
#ifndef TARNVIK_KIT_STRIP_RECOLOURER_H
#define TARNVIK_KIT_STRIP_RECOLOURER_H

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "filter_module.h"
#include "filter_rows_buffer.h"
#include "recolour_rows.h"
#include "worker_pool.h"

namespace tarnvik::kit {

// Rows per strip for rows `stride` bytes apart: about 4 MB, at most `height`, at least one. The
// environment variable TARNVIK_STRIP_ROWS sets a height instead (the tests use it to put strip
// boundaries inside small images).
size_t StripRows(size_t stride, size_t height);

class StripRecolourer {
public:
    // Makes `threads` filter objects (at least one), one for each thread a strip may run on;
    // false, with `error` set, when the module gives none.
    bool Start(FilterModule& module, unsigned threads, std::string& error);

    // Recolours `rows` rows of `width` pixels in `layout` from `source` into `destination`
    // (`sourceStride` and `destinationStride` bytes apart; the same memory and stride for work in
    // place). Rows that already are the filter's go to it as they are; others through a packed
    // copy. Alpha comes from `source` and grey stays grey. False, with `error` set, when memory
    // for the copy is short. One caller at a time.
    bool Recolour(const uint8_t* source, size_t sourceStride, uint8_t* destination, size_t destinationStride,
                  PixelLayout layout, int width, int rows, std::string& error);
    bool Recolour(uint8_t* pixels, size_t stride, PixelLayout layout, int width, int rows, std::string& error)
    {
        return Recolour(pixels, stride, pixels, stride, layout, width, rows, error);
    }

private:
    std::vector<std::unique_ptr<FilterObject>> filters_;
    std::vector<FilterRowsBuffer> scratch_;  // one packed copy per thread
    WorkerPool pool_;                         // last, so that its threads stop first
};

} // namespace tarnvik::kit

#endif
