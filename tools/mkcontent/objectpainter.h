#pragma once

// Paints one object sprite from shapes given in design units: each part is
// shaded as a rounded solid lit from the top left, and the finished sprite
// gets a dark outline so it reads against a busy background.

#include "tools/mkcontent/raster.h"

#include <utility>
#include <vector>

namespace mkcontent {

using Shapes = std::vector<Magick::Drawable>;
using Points = std::vector<std::pair<double, double>>;

Shapes Ellipse(double cx, double cy, double rx, double ry);
Shapes Rect(double x0, double y0, double x1, double y1);
Shapes RoundRect(double x0, double y0, double x1, double y1, double r);
Shapes Polygon(const Points& points);
// A shape symmetric about x = cx from (y, half width) pairs, top to bottom.
Shapes Lathe(double cx, const Points& profile);
Shapes operator+(Shapes a, const Shapes& b);
// Appends a cubic curve's points (the start point left out).
void Curve(Points& out, std::pair<double, double> p0, std::pair<double, double> c1,
           std::pair<double, double> c2, std::pair<double, double> p3, int steps = 12);

struct Material {
    Rgb colour;
    float specular = 0.25f; // highlight strength
    float shininess = 14;
    float bevel = 5;     // rounded rim, design units
    float grain = 0.06f; // painted texture
    float opacity = 1;
};

class ObjectPainter {
public:
    // A sprite of width x height pixels showing the design box (designWidth x
    // designHeight units) scaled by scale and turned by angle (radians) about its centre.
    ObjectPainter(int width, int height, double designWidth, double designHeight, double scale, double angle,
                  uint64_t seed);

    // Room kept round the design box for the outline, in pixels.
    static constexpr int kMargin = 6;
    // Sprite size that holds the turned design box with room for the outline.
    static std::pair<int, int> SpriteSize(double designWidth, double designHeight, double scale,
                                          double angle);

    void part(const Material& m, const Shapes& shape);
    void tube(const Material& m, double width, const Points& points);
    void ring(const Material& m, double cx, double cy, double rx, double ry, double width);
    // Unshaded paint: markings, glints, shadows inside the object.
    void paint(Rgb colour, float alpha, const Shapes& shape);
    void line(Rgb colour, float alpha, double width, const Points& points);

    // The sprite with its outline.
    Canvas finish(Rgb outline = {0.10f, 0.07f, 0.05f}, float outlineAlpha = 0.92f);
    Canvas& canvas() { return canvas_; }

private:
    Mask render(const Shapes& shape);
    void shade(const Material& m, const Mask& mask, float bevelPixels);

    Canvas canvas_;
    Shapes transform_;
    double scale_;
    Noise noise_;
};

} // namespace mkcontent
