// One pixel at a time through the colour model: the literal arithmetic, and the source of the
// green table.
#include "colour_model.h"
#include "pixel_paths.h"

namespace tarnvik {

void RecolourRunScalar(const uint8_t* source, uint8_t* destination, size_t pixels)
{
    for (size_t i = 0; i < pixels; ++i) {
        const uint8_t* in = source + 3 * i;
        float b = ChannelFromByte(in[0]);
        float g = ChannelFromByte(in[1]);
        float r = ChannelFromByte(in[2]);
        RecolourChannels(r, g, b, r, g, b);
        uint8_t* out = destination + 3 * i;
        out[0] = ByteFromChannel(b);
        out[1] = ByteFromChannel(g);
        out[2] = ByteFromChannel(r);
    }
}

} // namespace tarnvik
