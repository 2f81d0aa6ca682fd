// The filter's constants, bit-exact (the tests check them against their bit patterns).
#ifndef TARNVIK_CONSTANTS_H
#define TARNVIK_CONSTANTS_H

namespace tarnvik {

const float kByteToChannel = 0x1.010102p-8f;   // 0x3B808081, the single nearest 1/255
const float kDegreesToSector = 0x1.111112p-6f; // 0x3C888889, the single nearest 1/60
const float kBlueHue = 210.0f;                 // 0x43520000
const float kChannelToByte = 255.0f;           // 0x437F0000

} // namespace tarnvik

#endif
