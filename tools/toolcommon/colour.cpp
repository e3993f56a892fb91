/*
 * Converts hue, saturation and value to RGB by blending within one of six hue sectors.
 */
#include "tools/toolcommon/colour.h"

#include <cmath>

namespace toolcommon {

Rgb Hsv(double h, double s, double v) {
    h = (h - std::floor(h)) * 6.0;
    // A tiny negative hue can round up to exactly 6.0 above; the remainder brings it back to
    // sector 0.
    const int sector = static_cast<int>(h) % 6;
    const double f = h - std::floor(h);
    const double p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
    switch (sector) {
    case 0:
        return {v, t, p};
    case 1:
        return {q, v, p};
    case 2:
        return {p, v, t};
    case 3:
        return {p, q, v};
    case 4:
        return {t, p, v};
    default:
        return {v, p, q};
    }
}

} // namespace toolcommon
