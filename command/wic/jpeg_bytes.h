// A JPEG file's bytes in order, with its big-endian fields and markers, for the marker walk and
// the walk over a scan's coded data.
#ifndef TARNVIK_COMMAND_WIC_JPEG_BYTES_H
#define TARNVIK_COMMAND_WIC_JPEG_BYTES_H

#include <stdio.h>

#include <string>

#include "rules/byte_reader.h"

namespace tarnvik::pipeline {

class JpegBytes : public rules::ByteReader {
public:
    using ByteReader::ByteReader;

    int Pair()  // a big-endian 16-bit field; EOF at the end
    {
        const int high = Next(), low = Next();
        return high == EOF || low == EOF ? EOF : high << 8 | low;
    }
    bool Read(int count, std::string& into)  // `count` bytes (none for a negative count)
    {
        into.resize(size_t(count > 0 ? count : 0));
        for (char& c : into) {
            const int byte = Next();
            if (byte == EOF)
                return false;
            c = char(byte);
        }
        return true;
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
};

} // namespace tarnvik::pipeline

#endif
