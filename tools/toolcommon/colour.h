#pragma once

// Colour helpers the asset tools share.

namespace toolcommon {

struct Rgb {
    double r = 0, g = 0, b = 0;
};

// Hue wraps round (any real number, 1.0 is a full turn); saturation and value in [0, 1].
Rgb Hsv(double h, double s, double v);

} // namespace toolcommon
