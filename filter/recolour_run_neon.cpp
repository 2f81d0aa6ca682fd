// Sixteen pixels at a time in NEON through the green table; built only for AArch64, where every
// CPU has Advanced SIMD. Integer work only: no floating-point step depends on the rounding mode.
#include <arm_neon.h>

#include "green_table.h"
#include "pixel_paths.h"

namespace tarnvik {
namespace {

// The green bytes of eight (largest, smallest) pairs. The table index largest * (largest + 1) / 2
// + smallest is at most 32895, so it is made in 16-bit lanes; the loads are plain byte loads,
// since NEON has no gather.
inline uint8x8_t GreenOfEight(uint8x8_t largest, uint8x8_t smallest)
{
    const uint16x8_t wide = vmovl_u8(largest);
    const uint16x8_t index = vaddw_u8(vshrq_n_u16(vmulq_u16(wide, vaddq_u16(wide, vdupq_n_u16(1))), 1), smallest);
    uint8_t green[8];
    for (int lane = 0; lane < 8; ++lane)
        green[lane] = kGreen[index[lane]];
    return vld1_u8(green);
}

// Sixteen pixels from planes of blue, green and red to planes of largest, green, smallest: the
// recoloured pixel in blue, green, red order.
inline uint8x16x3_t RecolourSixteen(uint8x16x3_t bgr)
{
    const uint8x16_t largest = vmaxq_u8(vmaxq_u8(bgr.val[0], bgr.val[1]), bgr.val[2]);
    const uint8x16_t smallest = vminq_u8(vminq_u8(bgr.val[0], bgr.val[1]), bgr.val[2]);
    const uint8x16_t green = vcombine_u8(GreenOfEight(vget_low_u8(largest), vget_low_u8(smallest)),
                                         GreenOfEight(vget_high_u8(largest), vget_high_u8(smallest)));
    uint8x16x3_t out;
    out.val[0] = largest;
    out.val[1] = green;
    out.val[2] = smallest;
    return out;
}

} // namespace

void RecolourRunNeon(const uint8_t* source, uint8_t* destination, size_t pixels)
{
    // Each step reads its 48 bytes whole (the three-way load splits them into planes) before it
    // writes them, so in place is safe; nothing outside the run is read or written.
    size_t done = 0;
    for (; done + 16 <= pixels; done += 16)
        vst3q_u8(destination + 3 * done, RecolourSixteen(vld3q_u8(source + 3 * done)));
    RecolourRunTable(source + 3 * done, destination + 3 * done, pixels - done);
}

void RecolourColumnNeon(const uint8_t* source, uint8_t* destination, uint64_t height)
{
    // Rows of one pixel are four bytes apart: the four-way load splits sixteen rows into blue,
    // green, red and padding planes. The padding plane is taken from the destination, so each
    // row's padding byte goes back as the destination had it. The last row may end the buffer at
    // its third byte, so it is never part of a vector.
    uint64_t row = 0;
    for (; row + 16 < height; row += 16) {
        const size_t offset = static_cast<size_t>(row * 4);
        const uint8x16x4_t in = vld4q_u8(source + offset);
        const uint8x16_t padding = vld4q_u8(destination + offset).val[3];
        uint8x16x3_t bgr;
        bgr.val[0] = in.val[0];
        bgr.val[1] = in.val[1];
        bgr.val[2] = in.val[2];
        const uint8x16x3_t recoloured = RecolourSixteen(bgr);
        uint8x16x4_t out;
        out.val[0] = recoloured.val[0];
        out.val[1] = recoloured.val[1];
        out.val[2] = recoloured.val[2];
        out.val[3] = padding;
        vst4q_u8(destination + offset, out);
    }
    const size_t offset = static_cast<size_t>(row * 4);
    RecolourRowsTable(source + offset, destination + offset, 1, height - row, 4);
}

} // namespace tarnvik
