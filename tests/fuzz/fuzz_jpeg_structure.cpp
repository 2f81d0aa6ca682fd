// The JPEG structure walk that tarnvik.exe runs on every JPEG before WIC opens it, on any bytes:
// it reads only what the file holds, never runs away, and a frame it reports is the header's.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include <string>

#include "jpeg_structure.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    for (bool checkScans : {false, true}) {
        FILE* file = fmemopen(const_cast<uint8_t*>(data), size, "rb");
        if (file == nullptr)
            return 0;
        tarnvik::pipeline::JpegFrame frame;
        std::string damage;
        const bool walked = tarnvik::pipeline::WalkJpeg(file, checkScans, frame, damage);
        fclose(file);
        // Sides come from 16-bit fields, the component count from one byte; damage only with a frame.
        if (frame.width > 65535 || frame.height > 65535 || frame.components < 0 || frame.components > 255 ||
            (!damage.empty() && (!walked || !checkScans)))
            __builtin_trap();
    }
    return 0;
}
