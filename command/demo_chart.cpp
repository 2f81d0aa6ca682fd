// Draws the test chart in plain integer and floating-point arithmetic (no filter involved).
#include "demo_chart.h"

#include <math.h>

namespace tarnvik::command {

namespace {

const int kWidth = 720, kHeight = 400;
const double kPi = 3.14159265358979323846;

void HsvToRgbBytes(double hue, double saturation, double value, uint8_t* rgb)
{
    const double c = value * saturation;
    const double h = fmod(hue, 360.0) / 60.0;
    const double x = c * (1 - fabs(fmod(h, 2.0) - 1));
    double r = 0, g = 0, b = 0;
    switch (int(h)) {
    case 0: r = c, g = x; break;
    case 1: r = x, g = c; break;
    case 2: g = c, b = x; break;
    case 3: g = x, b = c; break;
    case 4: r = x, b = c; break;
    default: r = c, b = x; break;
    }
    const double m = value - c;
    rgb[0] = uint8_t(lround((r + m) * 255));
    rgb[1] = uint8_t(lround((g + m) * 255));
    rgb[2] = uint8_t(lround((b + m) * 255));
}

} // namespace

Image DrawDemoChart()
{
    Image chart;
    chart.width = kWidth;
    chart.height = kHeight;
    chart.channels = 3;
    chart.pixels.assign(size_t(kWidth) * kHeight * 3, 48);  // dark grey background
    const double cx = 200, cy = 200, radius = 180;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            uint8_t* p = &chart.pixels[(size_t(y) * kWidth + x) * 3];
            const double dx = x + 0.5 - cx, dy = y + 0.5 - cy, distance = sqrt(dx * dx + dy * dy);
            if (distance <= radius) {  // hue by angle, saturation by distance, full value
                const double hue = fmod(atan2(-dy, dx) * 180 / kPi + 360, 360);
                HsvToRgbBytes(hue, distance / radius, 1.0, p);
            } else if (x >= 420 && x < 700) {
                const double t = (x - 420) / 279.0;
                if (y >= 20 && y < 110) {  // grey ramp
                    p[0] = p[1] = p[2] = uint8_t(lround(t * 255));
                } else if (y >= 130 && y < 220) {  // saturation of red, orange, green, violet
                    const double hues[] = {0, 30, 120, 280};
                    HsvToRgbBytes(hues[(y - 130) * 4 / 90], t, 1.0, p);
                } else if (y >= 240 && y < 330) {  // value of the same hues
                    const double hues[] = {0, 30, 120, 280};
                    HsvToRgbBytes(hues[(y - 240) * 4 / 90], 1.0, t, p);
                } else if (y >= 350 && y < 380) {  // every hue at once, full strength
                    HsvToRgbBytes(t * 359.0, 1.0, 1.0, p);
                }
            }
        }
    }
    return chart;
}

} // namespace tarnvik::command
