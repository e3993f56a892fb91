/*
 * Canvas pixels are premultiplied floats, so a layer is composited by scaling the pixel below by
 * one minus the new alpha and adding the new colour. Masks come from RenderMask or from an
 * existing canvas's alpha, may be blurred, grown or shrunk, and then decide where Canvas::fill
 * asks a colour callback for paint. Straight colour exists only at the edges of this scheme, in
 * colourAt and toRgba8, which divide by alpha again. Noise keeps nothing but its seed, so its
 * value at a point does not depend on the order of calls.
 */
#include "tools/mkcontent/raster.h"

#include "tools/toolcommon/colour.h"

#include <algorithm>
#include <cmath>
#include <list>

namespace mkcontent {

Rgb Mix(Rgb a, Rgb b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}
// The result is not clamped: factors above 1 may push a channel past 1, and toRgba8 cuts it back
// at export.
Rgb Scale(Rgb c, float k) {
    return {c.r * k, c.g * k, c.b * k};
}
Rgb Hex(uint32_t rgb) {
    return {((rgb >> 16) & 0xFF) / 255.0f, ((rgb >> 8) & 0xFF) / 255.0f, (rgb & 0xFF) / 255.0f};
}

Rgb Hsv(float h, float s, float v) {
    const toolcommon::Rgb c = toolcommon::Hsv(h, s, v);
    return {static_cast<float>(c.r), static_cast<float>(c.g), static_cast<float>(c.b)};
}

float Mask::sample(int x, int y) const {
    x = std::clamp(x, 0, width - 1);
    y = std::clamp(y, 0, height - 1);
    return at(x, y);
}

Mask RenderMask(int width, int height, const std::vector<Magick::Drawable>& drawables) {
    Mask m{width, height, std::vector<float>(static_cast<size_t>(width) * height, 0.0f)};
    // An empty size returns here, before an image of no pixels is asked for.
    if (width <= 0 || height <= 0) return m;
    Magick::Image image(Magick::Geometry(width, height), Magick::Color("black"));
    std::list<Magick::Drawable> list;
    list.push_back(Magick::DrawableFillColor(Magick::Color("white")));
    list.push_back(Magick::DrawableStrokeColor(Magick::Color("none")));
    list.insert(list.end(), drawables.begin(), drawables.end());
    image.draw(list);
    // The drawing is white on black, so one channel already holds the coverage. It lands directly
    // in m.v, which must therefore hold width x height floats beforehand.
    image.write(0, 0, width, height, "R", Magick::FloatPixel, m.v.data());
    return m;
}

// Blurs rows, then columns, at a cost that does not grow with the radius. One pass is a flat box;
// two give a triangular falloff reaching twice the radius.
void BoxBlur(std::vector<float>& v, int width, int height, int radius, int passes) {
    if (radius <= 0) return;
    std::vector<float> line(static_cast<size_t>(std::max(width, height)));
    auto blurLine = [&](float* base, int count, int stride) {
        // Sliding window with the edge pixels repeated.
        float sum = 0;
        for (int i = -radius; i <= radius; ++i)
            sum += base[static_cast<ptrdiff_t>(std::clamp(i, 0, count - 1)) * stride];
        float inv = 1.0f / (2 * radius + 1);
        for (int i = 0; i < count; ++i) {
            line[i] = sum * inv;
            // The sample leaving and the one entering as the window moves one step. With radius 2
            // at i = 0, index -2 clamps to 0 and index 3 comes in.
            int out = std::clamp(i - radius, 0, count - 1), in = std::clamp(i + radius + 1, 0, count - 1);
            sum += base[static_cast<ptrdiff_t>(in) * stride] - base[static_cast<ptrdiff_t>(out) * stride];
        }
        // Written back only once the line is finished, because the sliding sum still needs the
        // unblurred samples behind it.
        for (int i = 0; i < count; ++i)
            base[static_cast<ptrdiff_t>(i) * stride] = line[i];
    };
    for (int p = 0; p < passes; ++p) {
        for (int y = 0; y < height; ++y)
            blurLine(&v[static_cast<size_t>(y) * width], width, 1);
        for (int x = 0; x < width; ++x)
            blurLine(&v[x], height, width);
    }
}

Mask Blurred(const Mask& m, int radius, int passes) {
    Mask out = m;
    BoxBlur(out.v, m.width, m.height, radius, passes);
    return out;
}

namespace {

// Takes the largest or smallest coverage in a square of side 2 x radius + 1, rows first and
// columns on that result. Pixels outside count as 0, so erosion also eats inwards from the mask's
// border while dilation is unaffected.
Mask MinMax(const Mask& m, int radius, bool max) {
    // Separable square window, then a rounded corner by a second small pass.
    Mask tmp = m, out = m;
    for (int y = 0; y < m.height; ++y)
        for (int x = 0; x < m.width; ++x) {
            float best = m.at(x, y);
            for (int d = -radius; d <= radius; ++d) {
                int xx = x + d;
                float s = (xx < 0 || xx >= m.width) ? 0.0f : m.at(xx, y);
                best = max ? std::max(best, s) : std::min(best, s);
            }
            tmp.v[static_cast<size_t>(y) * m.width + x] = best;
        }
    for (int y = 0; y < m.height; ++y)
        for (int x = 0; x < m.width; ++x) {
            float best = tmp.at(x, y);
            for (int d = -radius; d <= radius; ++d) {
                int yy = y + d;
                float s = (yy < 0 || yy >= m.height) ? 0.0f : tmp.at(x, yy);
                best = max ? std::max(best, s) : std::min(best, s);
            }
            out.v[static_cast<size_t>(y) * m.width + x] = best;
        }
    return out;
}

} // namespace

Mask Dilated(const Mask& m, int radius) {
    // A square window blurred by one pixel reads as a round outline at these sizes.
    Mask out = MinMax(m, radius, true);
    // Across a straight edge this blur leaves 2/3 just inside and 1/3 just outside; times 1.15
    // that is about 0.77 and 0.38. The maximum with m keeps the original shape from being thinned.
    Mask soft = Blurred(out, 1, 1);
    for (size_t i = 0; i < out.v.size(); ++i)
        out.v[i] = std::max(m.v[i], std::min(1.0f, soft.v[i] * 1.15f));
    return out;
}

Mask Eroded(const Mask& m, int radius) {
    return MinMax(m, radius, false);
}

Canvas::Canvas(int width, int height)
    : width_(width), height_(height), px_(static_cast<size_t>(width) * height * 4, 0.0f) {}

void Canvas::blend(int x, int y, Rgb c, float a) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_ || a <= 0) return;
    a = std::min(a, 1.0f);
    float* p = &px_[index(x, y)];
    p[0] = c.r * a + p[0] * (1 - a);
    p[1] = c.g * a + p[1] * (1 - a);
    p[2] = c.b * a + p[2] * (1 - a);
    p[3] = a + p[3] * (1 - a);
}

// The callback receives canvas coordinates, not mask coordinates, so a texture stays in place
// wherever the mask is put. The loop is clipped, so the mask may hang over the canvas edges.
void Canvas::fill(const Mask& m, int ox, int oy, const std::function<Rgb(int, int)>& colour, float opacity) {
    int x0 = std::max(0, ox), y0 = std::max(0, oy);
    int x1 = std::min(width_, ox + m.width), y1 = std::min(height_, oy + m.height);
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            float a = m.at(x - ox, y - oy) * opacity;
            if (a > 0.002f) blend(x, y, colour(x, y), a);
        }
}

void Canvas::fillAll(const std::function<Rgb(int, int)>& colour) {
    for (int y = 0; y < height_; ++y)
        for (int x = 0; x < width_; ++x) {
            Rgb c = colour(x, y);
            float* p = &px_[index(x, y)];
            p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = 1;
        }
}

void Canvas::dab(float cx, float cy, float rx, float ry, float angle, Rgb c, float alpha) {
    float r = std::max(rx, ry) + 1;
    int x0 = static_cast<int>(std::floor(cx - r)), x1 = static_cast<int>(std::ceil(cx + r));
    int y0 = static_cast<int>(std::floor(cy - r)), y1 = static_cast<int>(std::ceil(cy + r));
    float ca = std::cos(angle), sa = std::sin(angle);
    for (int y = std::max(0, y0); y <= std::min(height_ - 1, y1); ++y)
        for (int x = std::max(0, x0); x <= std::min(width_ - 1, x1); ++x) {
            float dx = x + 0.5f - cx, dy = y + 0.5f - cy;
            float u = (dx * ca + dy * sa) / rx, v = (-dx * sa + dy * ca) / ry;
            // Squared distance in the dab's own turned frame, 1 on the rim. Full alpha holds up to
            // d = 2/3 and then fades; both radii must be above zero.
            float d = u * u + v * v;
            if (d >= 1) continue;
            // Flat middle, soft rim: a bristle dab rather than a blob.
            float edge = std::min(1.0f, (1 - d) * 3.0f);
            blend(x, y, c, alpha * edge);
        }
}

void Canvas::over(const Canvas& top, int ox, int oy, float opacity) {
    for (int y = std::max(0, oy); y < std::min(height_, oy + top.height_); ++y)
        for (int x = std::max(0, ox); x < std::min(width_, ox + top.width_); ++x) {
            const float* s = &top.px_[top.index(x - ox, y - oy)];
            float a = s[3] * opacity;
            if (a <= 0) continue;
            float* p = &px_[index(x, y)];
            // The source colour already contains its own alpha, so it is scaled by opacity alone;
            // multiplying by a would apply that alpha twice.
            for (int c = 0; c < 3; ++c)
                p[c] = s[c] * opacity + p[c] * (1 - a);
            p[3] = a + p[3] * (1 - a);
        }
}

Rgb Canvas::colourAt(int x, int y) const {
    x = std::clamp(x, 0, width_ - 1);
    y = std::clamp(y, 0, height_ - 1);
    const float* p = &px_[index(x, y)];
    // A clear pixel has no colour to recover, so it gives black instead of dividing by zero.
    if (p[3] <= 0) return {};
    return {p[0] / p[3], p[1] / p[3], p[2] / p[3]};
}

Mask Canvas::alphaMask() const {
    Mask m{width_, height_, std::vector<float>(static_cast<size_t>(width_) * height_)};
    for (size_t i = 0; i < m.v.size(); ++i)
        m.v[i] = px_[i * 4 + 3];
    return m;
}

// Scales the colours along with alpha to keep the pixels premultiplied. Pixels are matched by flat
// index, so the mask needs the canvas's width.
void Canvas::multiplyAlpha(const Mask& m) {
    for (size_t i = 0; i < m.v.size() && i * 4 < px_.size(); ++i)
        for (int c = 0; c < 4; ++c)
            px_[i * 4 + c] *= m.v[i];
}

std::vector<uint8_t> Canvas::toRgba8() const {
    std::vector<uint8_t> out(px_.size());
    for (size_t i = 0; i < px_.size(); i += 4) {
        float a = std::clamp(px_[i + 3], 0.0f, 1.0f);
        uint8_t a8 = static_cast<uint8_t>(std::lround(a * 255));
        out[i + 3] = a8;
        // Pixels whose alpha rounds to 0 stay black, which also avoids the division by a below.
        if (a8 == 0) continue;
        for (int c = 0; c < 3; ++c)
            out[i + c] = static_cast<uint8_t>(std::lround(std::clamp(px_[i + c] / a, 0.0f, 1.0f) * 255));
    }
    return out;
}

float Noise::lattice(int x, int y) const {
    // Going through uint32_t gives negative coordinates a defined bit pattern, so the lattice
    // continues across zero.
    uint64_t h = seed_ ^ (static_cast<uint64_t>(static_cast<uint32_t>(x)) * 0x9E3779B97F4A7C15ull) ^
                 (static_cast<uint64_t>(static_cast<uint32_t>(y)) * 0xC2B2AE3D27D4EB4Full);
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ull;
    h ^= h >> 33;
    return static_cast<float>(h & 0xFFFFFF) / 16777215.0f;
}

float Noise::value(float x, float y) const {
    int ix = static_cast<int>(std::floor(x)), iy = static_cast<int>(std::floor(y));
    float fx = x - ix, fy = y - iy;
    // Eases the fraction so the slope is zero at lattice points; plain linear blending would show
    // creases along the grid.
    fx = fx * fx * (3 - 2 * fx);
    fy = fy * fy * (3 - 2 * fy);
    float a = lattice(ix, iy), b = lattice(ix + 1, iy), c = lattice(ix, iy + 1), d = lattice(ix + 1, iy + 1);
    return (a + (b - a) * fx) + ((c + (d - c) * fx) - (a + (b - a) * fx)) * fy;
}

// Sums octaves of half the strength and about twice the frequency, shifted so their lattices do
// not line up. Dividing by norm (0.875 for three octaves) keeps the range at [0, 1]; octaves must
// be at least 1.
float Noise::fbm(float x, float y, int octaves) const {
    float sum = 0, amp = 0.5f, norm = 0;
    for (int o = 0; o < octaves; ++o) {
        sum += value(x, y) * amp;
        norm += amp;
        x = x * 2.03f + 17.1f;
        y = y * 2.03f + 5.3f;
        amp *= 0.5f;
    }
    return sum / norm;
}

} // namespace mkcontent
