// A file's bytes in order from where it stands, read in large pieces: the walks over a file's
// structure read it a byte at a time.
#ifndef TARNVIK_COMMAND_RULES_BYTE_READER_H
#define TARNVIK_COMMAND_RULES_BYTE_READER_H

#include <stddef.h>
#include <stdio.h>

namespace tarnvik::rules {

class ByteReader {
public:
    explicit ByteReader(FILE* file) : file_(file) {}
    ByteReader(const ByteReader&) = delete;
    ByteReader& operator=(const ByteReader&) = delete;

    int Next()  // the next byte, or EOF
    {
        if (at_ == end_) {
            end_ = fread(buffer_, 1, sizeof buffer_, file_);
            at_ = 0;
            if (end_ == 0)
                return EOF;
        }
        return buffer_[at_++];
    }

private:
    FILE* file_;
    unsigned char buffer_[65536];
    size_t at_ = 0, end_ = 0;
};

} // namespace tarnvik::rules

#endif
