// Fuzzes Process on small images of any size, including zero and negative ones, in place or into
// a separate buffer, under any caller rounding mode. Input: width, height, flags, then pixel bytes.
#include <fenv.h>
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include <tarnvik/filter_interface.h>

extern "C" {
#include "exact_model.h"
}

namespace {

// Bytes past the image's end in both buffers; they hold kUntouched, so a write up to 32 bytes too
// far shows in the comparison below.
const size_t kGuard = 32;
const uint8_t kUntouched = 0xA5;

void Check(bool condition)
{
    if (!condition)
        abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Made on the first input and reused for every later one.
    static FilterInterface* filter = CreateInstance();
    if (size < 3)
        return 0;
    // The remainder keeps the dividend's sign: byte 0x80 is -128 and gives a width of -8.
    const int32_t width = int32_t(int8_t(data[0])) % 40;   // -39 to 39
    const int32_t height = int32_t(int8_t(data[1])) % 8;   // -7 to 7
    const bool inPlace = data[2] & 1;
    const int modes[] = {FE_TONEAREST, FE_DOWNWARD, FE_UPWARD, FE_TOWARDZERO};
    const int mode = modes[(data[2] >> 1) & 3];
    const uint8_t* bytes = data + 3;
    const size_t byteCount = size - 3;

    // Rows are padded to a multiple of four bytes: width 5 takes 15 bytes, so the stride is 16. A
    // width or height of zero or less leaves only the guard bytes.
    const size_t stride = width > 0 ? (size_t(width) * 3 + 3) / 4 * 4 : 0;
    const size_t imageSize = height > 0 ? stride * size_t(height) : 0;
    std::vector<uint8_t> source(imageSize + kGuard, kUntouched), destination(imageSize + kGuard, kUntouched);
    // Padding keeps kUntouched, and short input repeats over the pixels. With a zero stride the
    // image is empty, so the modulo is never reached.
    for (size_t i = 0; i < imageSize; ++i)
        if (i % stride < size_t(width) * 3)
            source[i] = byteCount ? bytes[i % byteCount] : uint8_t(i);
    const std::vector<uint8_t> original = source;
    uint8_t* out = inPlace ? source.data() : destination.data();

    fesetround(mode);
    Check(filter->Process(width, height, source.data(), out, 0) == 1);
    // Checked before the reset below, which gives the model and the next input round-to-nearest
    // again.
    Check(fegetround() == mode);
    fesetround(FE_TONEAREST);

    const std::vector<uint8_t>& result = inPlace ? source : destination;
    if (!inPlace)
        Check(source == original);
    for (size_t i = 0; i < result.size(); ++i) {
        // The size test comes first because the stride may be zero here.
        const bool pixel = i < imageSize && i % stride < size_t(width) * 3;
        if (!pixel)
            Check(result[i] == (inPlace ? original[i] : kUntouched));  // padding and beyond
    }
    for (int32_t row = 0; row < height; ++row)
        for (int32_t x = 0; x < width; ++x) {
            const size_t at = size_t(row) * stride + 3 * size_t(x);
            const uint8_t* in = &original[at];
            const uint8_t* px = &result[at];
            const int hi = in[0] > in[1] ? (in[0] > in[2] ? in[0] : in[2]) : (in[1] > in[2] ? in[1] : in[2]);
            const int lo = in[0] < in[1] ? (in[0] < in[2] ? in[0] : in[2]) : (in[1] < in[2] ? in[1] : in[2]);
            // The largest value goes to the first byte and the smallest to the third. The middle
            // one is near their mean: 35 and 10 must give 22, while 30 and 10 may give 20 or 19.
            Check(px[0] == hi && px[2] == lo);
            if ((hi + lo) % 2 == 1)
                Check(px[1] == (hi + lo - 1) / 2);
            else
                Check(px[1] == (hi + lo) / 2 || px[1] == (hi + lo) / 2 - 1);
            uint8_t expected[3];
            ModelRecolour(in, expected);
            // The model settles which of the two values an even sum must give.
            Check(memcmp(px, expected, 3) == 0);
        }
    return 0;
}
