/*
 * Turns shapes given in design units into a shaded, outlined sprite. The free functions build
 * lists of Magick drawables, and render puts the painter's transform in front of such a list and
 * rasterises it to a mask. The part, tube and ring methods light that mask as a raised surface,
 * while paint and line fill it with flat colour. They all add to one canvas, so later calls cover
 * earlier ones, and finish comes last because it derives the outline from everything painted by
 * then.
 */
#include "tools/mkcontent/objectpainter.h"

#include <algorithm>
#include <cmath>

namespace mkcontent {

namespace {

// Outline thickness in pixels, and the margin kept around the design box for it.
constexpr int kOutlinePixels = 2;
constexpr int kSpriteMargin = ObjectPainter::kMargin;

struct Vec3 {
    float x, y, z;
};

// The vector must not have zero length, since nothing guards the division. The normals built in
// shade meet this through their z of 1.
Vec3 Normalise(Vec3 v) {
    float l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return {v.x / l, v.y / l, v.z / l};
}

// Points towards the light: left, up (y grows downwards) and out of the picture.
const Vec3 kLight = Normalise({-0.55f, -0.7f, 0.62f});
// The direction halfway between the light and a viewer looking straight on, used for highlights.
// It is computed from kLight and so has to be defined after it.
const Vec3 kHalf = Normalise({kLight.x, kLight.y, kLight.z + 1.0f});

Magick::CoordinateList ToCoordinates(const Points& points) {
    Magick::CoordinateList list;
    for (const auto& p : points)
        list.emplace_back(p.first, p.second);
    return list;
}

} // namespace

Shapes Ellipse(double cx, double cy, double rx, double ry) {
    return {Magick::DrawableEllipse(cx, cy, rx, ry, 0, 360)};
}
Shapes Rect(double x0, double y0, double x1, double y1) {
    return {Magick::DrawableRectangle(x0, y0, x1, y1)};
}
Shapes RoundRect(double x0, double y0, double x1, double y1, double r) {
    return {Magick::DrawableRoundRectangle(x0, y0, x1, y1, r, r)};
}
Shapes Polygon(const Points& points) {
    return {Magick::DrawablePolygon(ToCoordinates(points))};
}

// Each profile point is (y, half width). The outline goes down the right side and back up the left
// in reverse order, so it does not cross itself: centre 30 with (14, 8) and (30, 7) gives (38,
// 14), (37, 30), (23, 30), (22, 14).
Shapes Lathe(double cx, const Points& profile) {
    Points outline;
    for (const auto& p : profile)
        outline.emplace_back(cx + p.second, p.first);
    for (auto it = profile.rbegin(); it != profile.rend(); ++it)
        outline.emplace_back(cx - it->second, it->first);
    return Polygon(outline);
}

// Joined shapes are rendered into one mask and therefore shaded as one piece.
Shapes operator+(Shapes a, const Shapes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Appends points of a cubic Bezier curve. It starts at i = 1 and so omits p0, which lets curves be
// chained without double points; the caller puts the first point in. At the last step t is 1,
// which gives p3 itself.
void Curve(Points& out, std::pair<double, double> p0, std::pair<double, double> c1,
           std::pair<double, double> c2, std::pair<double, double> p3, int steps) {
    for (int i = 1; i <= steps; ++i) {
        double t = static_cast<double>(i) / steps, u = 1 - t;
        double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
        out.emplace_back(a * p0.first + b * c1.first + c * c2.first + d * p3.first,
                         a * p0.second + b * c1.second + c * c2.second + d * p3.second);
    }
}

// The bounds of the turned box, rounded up, plus a margin on both sides. A 100 x 40 box at scale 1
// and 45 degrees needs 140 * 0.7071, rounded up to 99, each way before the margin.
std::pair<int, int> ObjectPainter::SpriteSize(double designWidth, double designHeight, double scale,
                                              double angle) {
    double c = std::abs(std::cos(angle)), s = std::abs(std::sin(angle));
    double w = (designWidth * c + designHeight * s) * scale, h = (designWidth * s + designHeight * c) * scale;
    return {static_cast<int>(std::ceil(w)) + 2 * kSpriteMargin,
            static_cast<int>(std::ceil(h)) + 2 * kSpriteMargin};
}

// A point passes through the transform list from the last entry to the first: design centre to the
// origin, scale, turn, then out to the sprite centre. The angle comes in radians and Magick wants
// degrees. The seed only feeds the grain noise.
ObjectPainter::ObjectPainter(int width, int height, double designWidth, double designHeight, double scale,
                             double angle, uint64_t seed)
    : canvas_(width, height), scale_(scale), noise_(seed) {
    // Turn about the design centre, then move it to the sprite centre. (Magick's
    // own affine drawable is applied twice by this library version; the
    // separate steps are not.)
    transform_ = {Magick::DrawableTranslation(width / 2.0, height / 2.0),
                  Magick::DrawableRotation(angle * 180.0 / 3.14159265358979),
                  Magick::DrawableScaling(scale, scale),
                  Magick::DrawableTranslation(-designWidth / 2, -designHeight / 2)};
}

Mask ObjectPainter::render(const Shapes& shape) {
    // The transform has to stand first, because drawables affect only those listed after them.
    Shapes list = transform_;
    list.insert(list.end(), shape.begin(), shape.end());
    return RenderMask(canvas_.width(), canvas_.height(), list);
}

void ObjectPainter::shade(const Material& m, const Mask& mask, float bevelPixels) {
    // At small scales the bevel can round to 0, so at least one pixel is kept.
    int radius = std::max(1, static_cast<int>(std::lround(bevelPixels)));
    // Blurring the mask gives a height map, level inside and falling off at the edge, from which
    // the surface directions are taken.
    Mask height = Blurred(mask, radius, 2);
    Mask rim = Eroded(mask, 1);
    // Slope steep enough that the rim turns to the light, whatever the radius.
    float slope = radius * 1.6f;
    // The part's vertical extent, for a soft top-to-bottom falloff.
    int top = mask.height, bottom = 0;
    // Opacity is already multiplied into the mask here, so a part must be more than half opaque
    // for its extent to be found.
    for (int y = 0; y < mask.height; ++y)
        for (int x = 0; x < mask.width; ++x)
            if (mask.at(x, y) > 0.5f) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    // Kept at 1 or more, so that an empty or one-row mask does not lead to a division by zero.
    float span = std::max(1, bottom - top);
    canvas_.fill(mask, 0, 0, [&](int x, int y) {
        float h = height.at(x, y);
        float dx = (height.sample(x + 1, y) - height.sample(x - 1, y)) * 0.5f * slope;
        float dy = (height.sample(x, y + 1) - height.sample(x, y - 1)) * 0.5f * slope;
        // The surface leans away from rising height, hence the minus signs. In a level area this
        // is (0, 0, 1), the diffuse term is about 0.57, and the base brightness is 0.42 + 0.78 *
        // 0.57, or about 0.87.
        Vec3 n = Normalise({-dx, -dy, 1.0f});
        float diffuse = std::max(0.0f, n.x * kLight.x + n.y * kLight.y + n.z * kLight.z);
        float spec = std::pow(std::max(0.0f, n.x * kHalf.x + n.y * kHalf.y + n.z * kHalf.z), m.shininess);
        float fall = 1.08f - 0.22f * (static_cast<float>(y - top) / span);
        float grain = 1.0f + m.grain * (noise_.fbm(x * 0.35f, y * 0.35f, 3) - 0.5f) * 2.0f;
        // Mask minus eroded mask is nonzero only along the border, which is darkened by up to 35
        // percent.
        float edge = 1.0f - 0.35f * (mask.at(x, y) - rim.at(x, y));
        float k = (0.42f + 0.78f * diffuse) * fall * grain * edge * (0.8f + 0.2f * h);
        // The highlight is added after the colour is multiplied, so it stays whitish on dark
        // materials; the sums are then capped at 1.
        float hi = m.specular * spec;
        return Rgb{std::min(1.0f, m.colour.r * k + hi), std::min(1.0f, m.colour.g * k + hi),
                   std::min(1.0f, m.colour.b * k + hi)};
    });
}

void ObjectPainter::part(const Material& m, const Shapes& shape) {
    Mask mask = render(shape);
    if (m.opacity < 1)
        for (float& v : mask.v)
            v *= m.opacity;
    shade(m, mask, static_cast<float>(m.bevel * scale_));
}

void ObjectPainter::tube(const Material& m, double width, const Points& points) {
    Shapes shape{Magick::DrawableFillColor(Magick::Color("none")),
                 Magick::DrawableStrokeColor(Magick::Color("white")),
                 Magick::DrawableStrokeWidth(width),
                 Magick::DrawableStrokeLineCap(MagickCore::RoundCap),
                 Magick::DrawableStrokeLineJoin(MagickCore::RoundJoin),
                 Magick::DrawablePolyline(ToCoordinates(points))};
    Mask mask = render(shape);
    // A bevel wider than half the stroke would have no level middle left to fall from, so it is
    // capped: width 2.2 with a bevel of 2 uses 1.1.
    shade(m, mask, static_cast<float>(std::min<double>(m.bevel, width * 0.5) * scale_));
}

void ObjectPainter::ring(const Material& m, double cx, double cy, double rx, double ry, double width) {
    // With no fill the middle stays open. The stroke is centred on the ellipse and reaches half
    // its width to either side.
    Shapes shape{Magick::DrawableFillColor(Magick::Color("none")),
                 Magick::DrawableStrokeColor(Magick::Color("white")), Magick::DrawableStrokeWidth(width),
                 Magick::DrawableEllipse(cx, cy, rx, ry, 0, 360)};
    Mask mask = render(shape);
    shade(m, mask, static_cast<float>(std::min<double>(m.bevel, width * 0.5) * scale_));
}

void ObjectPainter::paint(Rgb colour, float alpha, const Shapes& shape) {
    canvas_.fill(
        render(shape), 0, 0, [&](int, int) { return colour; }, alpha);
}

void ObjectPainter::line(Rgb colour, float alpha, double width, const Points& points) {
    Shapes shape{Magick::DrawableFillColor(Magick::Color("none")),
                 Magick::DrawableStrokeColor(Magick::Color("white")),
                 Magick::DrawableStrokeWidth(width),
                 Magick::DrawableStrokeLineCap(MagickCore::RoundCap),
                 Magick::DrawableStrokeLineJoin(MagickCore::RoundJoin),
                 Magick::DrawablePolyline(ToCoordinates(points))};
    canvas_.fill(
        render(shape), 0, 0, [&](int, int) { return colour; }, alpha);
}

Canvas ObjectPainter::finish(Rgb outline, float outlineAlpha) {
    Mask alpha = canvas_.alphaMask();
    // The painting's shape is grown by the outline thickness and filled on a new canvas, then the
    // painting goes over it. The outline shows around the edge and through parts that are not
    // fully opaque.
    Mask border = Dilated(alpha, kOutlinePixels);
    Canvas out(canvas_.width(), canvas_.height());
    out.fill(
        border, 0, 0, [&](int, int) { return outline; }, outlineAlpha);
    out.over(canvas_, 0, 0);
    return out;
}

} // namespace mkcontent
