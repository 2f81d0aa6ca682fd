// The module's concrete filter: gives every pixel the hue 210° at the same saturation and value.
#ifndef TARNVIK_BLUE_FILTER_H
#define TARNVIK_BLUE_FILTER_H

#include <tarnvik/filter_interface.h>

class BlueFilter : public FilterBase {
public:
    static const FilterId kId = 0x45554C42;  // "BLUE"

    FilterId GetId() override;
    int32_t Process(int32_t width, int32_t height, const uint8_t* source, uint8_t* destination,
                    int32_t parameter) override;
};

#endif
