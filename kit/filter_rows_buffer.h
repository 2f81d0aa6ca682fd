// A buffer of the filter's rows that grows without throwing: hosts call it from C callbacks
// and worker threads, where an escaping bad_alloc would end the process.
#ifndef TARNVIK_KIT_FILTER_ROWS_BUFFER_H
#define TARNVIK_KIT_FILTER_ROWS_BUFFER_H

#include <stdint.h>

#include <new>
#include <vector>

#include "row_packing.h"

namespace tarnvik::kit {

class FilterRowsBuffer {
public:
    // Room for `rows` filter rows of `width` pixels; false when the memory cannot be had.
    bool Reserve(int width, int rows) noexcept
    {
        const size_t needed = FilterStride(width) * size_t(rows > 0 ? rows : 0);
        if (bytes_.size() >= needed)
            return true;
        try {
            bytes_.resize(needed);
        } catch (const std::bad_alloc&) {
            return false;
        }
        return true;
    }
    uint8_t* data() { return bytes_.data(); }

private:
    std::vector<uint8_t> bytes_;
};

} // namespace tarnvik::kit

#endif
