// Recolours strips of rows in 8-bit grey, BGR or BGRA (as WIC and GEGL hand them out, for
// tarnvik.exe and the GIMP plug-in) through filter objects of the module: one per band of rows,
// each band on its own thread.
#ifndef TARNVIK_HOST_STRIP_FILTER_H
#define TARNVIK_HOST_STRIP_FILTER_H

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "filter_module.h"

// Rows per strip for rows `stride` bytes apart: about 4 MB, at most `height`, at least one. The
// environment variable TARNVIK_STRIP_ROWS sets a height instead (the tests use it to put strip
// boundaries inside small images).
size_t StripRows(size_t stride, size_t height);

class StripFilter {
public:
    // Makes `bands` filter objects (at least one); false, with `error` set, when the module
    // gives none.
    bool Start(FilterModule& module, unsigned bands, std::string& error);

    // Recolours `rows` rows of `width` pixels of `channels` bytes (1 grey, 3 BGR, 4 BGRA) in
    // place, `stride` bytes apart. BGR rows at FilterStride(width) go to the filter as they
    // are; others through a BGR copy. Alpha is kept and grey stays grey.
    void Recolour(uint8_t* pixels, size_t stride, int width, int rows, int channels);

private:
    std::vector<std::unique_ptr<FilterObject>> filters_;
    std::vector<std::vector<uint8_t>> scratch_;  // one BGR copy per band
};

#endif
