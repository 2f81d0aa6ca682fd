// The blue filter's slots; the recolouring itself lives in filter/.
#include "blue_filter.h"

#include "recolour_image.h"

FilterId BlueFilter::GetId() { return kId; }

int32_t BlueFilter::Process(int32_t width, int32_t height, const uint8_t* source,
                            uint8_t* destination, int32_t /*parameter*/)
{
    tarnvik::RecolourImage(width, height, source, destination, tarnvik::BestPixelPath());
    return 1;
}
