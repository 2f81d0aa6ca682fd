// A JPEG file's bytes in order, read in large pieces, for the marker walk and the walk over a
// scan's coded data.
#ifndef TARNVIK_COMMAND_WIC_JPEG_BYTES_H
#define TARNVIK_COMMAND_WIC_JPEG_BYTES_H

#include <stddef.h>
#include <stdio.h>

namespace tarnvik::pipeline {

class JpegBytes {
public:
    explicit JpegBytes(FILE* file) : file_(file) {}
    JpegBytes(const JpegBytes&) = delete;
    JpegBytes& operator=(const JpegBytes&) = delete;

    int Next()
    {
        if (at_ == end_) {
            end_ = fread(buffer_, 1, sizeof buffer_, file_);
            at_ = 0;
            if (end_ == 0)
                return EOF;
        }
        return buffer_[at_++];
    }
    int Pair()  // a big-endian 16-bit field; EOF at the end
    {
        const int high = Next(), low = Next();
        return high == EOF || low == EOF ? EOF : high << 8 | low;
    }
    bool Skip(int count)
    {
        for (int i = 0; i < count; ++i)
            if (Next() == EOF)
                return false;
        return true;
    }
    // The code of the marker that starts here (after any fill bytes), or EOF.
    int Marker()
    {
        int marker = Next() == 0xFF ? Next() : EOF;
        while (marker == 0xFF)
            marker = Next();
        return marker;
    }

private:
    FILE* file_;
    unsigned char buffer_[65536];
    size_t at_ = 0, end_ = 0;
};

} // namespace tarnvik::pipeline

#endif
