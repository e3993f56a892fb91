#pragma once

// The painting surface of the content tool: float RGBA pixels (premultiplied),
// coverage masks drawn by Magick++ from its drawables, blurs and value noise.

#include "tools/mkcontent/random.h"

#include <Magick++.h>
#include <cstdint>
#include <functional>
#include <vector>

namespace mkcontent {

struct Rgb {
    float r = 0, g = 0, b = 0;
};

Rgb Mix(Rgb a, Rgb b, float t);
Rgb Scale(Rgb c, float k);
Rgb Hex(uint32_t rgb);
// Hue in [0, 1), saturation and value in [0, 1].
Rgb Hsv(float h, float s, float v);

// Coverage in [0, 1] per pixel.
struct Mask {
    int width = 0, height = 0;
    std::vector<float> v;
    float at(int x, int y) const { return v[static_cast<size_t>(y) * width + x]; }
    float sample(int x, int y) const; // clamped to the edges
};

// Draws the drawables white on black (anti-aliased) into a mask; fill white
// and no stroke unless the list changes them.
Mask RenderMask(int width, int height, const std::vector<Magick::Drawable>& drawables);

void BoxBlur(std::vector<float>& v, int width, int height, int radius, int passes = 2);
Mask Blurred(const Mask& m, int radius, int passes = 2);
Mask Dilated(const Mask& m, int radius);
Mask Eroded(const Mask& m, int radius);

class Canvas {
public:
    Canvas(int width, int height);
    int width() const { return width_; }
    int height() const { return height_; }

    // Paints colour over the canvas where the mask covers, mask placed at (ox, oy).
    void fill(const Mask& m, int ox, int oy, const std::function<Rgb(int x, int y)>& colour,
              float opacity = 1);
    void fillAll(const std::function<Rgb(int x, int y)>& colour);
    // One pixel blended over, alpha in [0, 1].
    void blend(int x, int y, Rgb c, float alpha);
    // Soft elliptical dab rotated by angle (radians), for brush strokes.
    void dab(float cx, float cy, float rx, float ry, float angle, Rgb c, float alpha);
    // Canvas over this one at (ox, oy).
    void over(const Canvas& top, int ox, int oy, float opacity = 1);

    Rgb colourAt(int x, int y) const; // unpremultiplied, clamped to the edges
    float alphaAt(int x, int y) const { return px_[index(x, y) + 3]; }
    Mask alphaMask() const;
    void multiplyAlpha(const Mask& m);

    std::vector<uint8_t> toRgba8() const;

private:
    size_t index(int x, int y) const { return (static_cast<size_t>(y) * width_ + x) * 4; }
    int width_, height_;
    std::vector<float> px_;
};

// Smooth fractal value noise in [0, 1] from a seed.
class Noise {
public:
    explicit Noise(uint64_t seed) : seed_(seed) {}
    float value(float x, float y) const;
    float fbm(float x, float y, int octaves) const;

private:
    float lattice(int x, int y) const;
    uint64_t seed_;
};

} // namespace mkcontent
