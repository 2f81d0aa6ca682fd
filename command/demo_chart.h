// The demo's test chart: a hue wheel, a grey ramp, and saturation and value gradients.
#ifndef TARNVIK_COMMAND_DEMO_CHART_H
#define TARNVIK_COMMAND_DEMO_CHART_H

#include "pixels.h"

namespace tarnvik::command {

Image DrawDemoChart();

} // namespace tarnvik::command

#endif
