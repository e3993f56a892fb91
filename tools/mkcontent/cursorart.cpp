/*
 * Paints the cursor strips and particle sprites in code, and writes the XML that describes a strip
 * as an animation. CursorLooks is the table both cursor functions work from: a look's frame count
 * sets the strip's width as well as the frames and keyframes in the XML, so the same look has to
 * go to both. DrawCursorStrip calls DrawFrame once per frame with a phase from 0 to just below 1,
 * and DrawFrame picks the painter by name. The twinkle strip is built from the alpha of the glow
 * and star sprites.
 */
#include "tools/mkcontent/cursorart.h"

#include "tools/mkcontent/objectpainter.h"

#include <algorithm>
#include <cmath>

namespace mkcontent {

namespace {

constexpr double kPi = 3.14159265358979;
constexpr int kMargin = ObjectPainter::kMargin;
// The design box of one frame: the canvas less the outline margin.
constexpr double kBox = kCursorSize - 2.0 * kMargin;

const Rgb kBrass = Hex(0xD8B050);
const Rgb kGlass = Hex(0xBFE3F2);
const Rgb kSkin = Hex(0xF1C9A0);
const Rgb kRed = Hex(0xB8342C);
const Rgb kPaper = Hex(0xF4EAD0);

// The first eight run clockwise from north in steps of 45 degrees, because DrawFrame turns a
// name's index into the arrow's angle: southEast at index 3 gives 135 degrees. Reordering them
// would turn the arrows wrong.
const std::vector<std::string> kDirections = {"north", "northEast", "east",      "southEast", "south",
                                               "southWest", "west", "northWest", "into"};

using Frame = void (*)(ObjectPainter& p, double phase);

void Arrow(ObjectPainter& p, double) {
    p.part({kPaper, 0.3f, 16, 2, 0.03f}, Polygon({{0, 0}, {0, 34}, {9, 26}, {16, 40}, {22, 37}, {15, 24}, {27, 24}}));
}

// Two turns of spiral in 49 points, the radius growing from 3 to 20. The phase adds up to one
// whole turn to the start angle, so the last frame runs on into the first without a jump.
void Swirl(ObjectPainter& p, double phase) {
    Points spiral;
    for (int i = 0; i <= 48; ++i) {
        const double t = i / 48.0, a = phase * 2 * kPi + t * 4 * kPi, r = 3 + t * 17;
        spiral.push_back({kBox / 2 + r * std::cos(a), kBox / 2 + r * std::sin(a)});
    }
    p.tube({kRed, 0.4f, 18, 2, 0.03f}, 5, spiral);
    p.part({Hex(0xF2D048), 0.5f, 20, 2, 0.03f}, Ellipse(kBox / 2, kBox / 2, 4, 4));
}

void Magnifier(ObjectPainter& p, double) {
    p.tube({Hex(0x6B4128), 0.2f, 12, 3, 0.1f}, 8, {{22, 22}, {40, 40}});
    p.ring({kBrass, 0.5f, 22, 2, 0.03f}, 14, 14, 13, 13, 4);
    p.paint(kGlass, 0.55f, Ellipse(14, 14, 11, 11));
    p.paint({1, 1, 1}, 0.7f, Ellipse(10, 9, 3, 2));
}

// Coordinates are scaled from the origin, so a smaller hand shrinks towards the top-left corner.
// The palm comes last in both poses to cover the lower ends of the fingers, which reach down to 26
// while the palm begins at 20.
void Hand(ObjectPainter& p, bool open, double scale) {
    const Material skin{kSkin, 0.2f, 12, 3, 0.05f};
    const double s = scale;
    auto box = [s](double x0, double y0, double x1, double y1, double r) {
        return RoundRect(x0 * s, y0 * s, x1 * s, y1 * s, r * s);
    };
    if (open) {
        for (int i = 0; i < 4; ++i)
            p.part(skin, box(6 + i * 8, 2 + (i == 0 || i == 3 ? 4 : 0), 13 + i * 8, 26, 3.5));
        p.part(skin, box(0, 18, 10, 30, 4.5));
    } else {
        p.part(skin, box(6, 12, 38, 26, 6));
        for (int i = 0; i < 3; ++i)
            p.line({0.45f, 0.28f, 0.18f}, 0.6f, 1.2, {{(14 + i * 8) * s, 13 * s}, {(14 + i * 8) * s, 20 * s}});
    }
    p.part(skin, box(6, 20, 38, 42, 9));
}

// The scale swings between 0.84 and 1.0 over one sine period: with 8 frames it is 0.92 at frame 0,
// 1.0 at frame 2 and 0.84 at frame 6.
void OpenHand(ObjectPainter& p, double phase) {
    Hand(p, true, 0.92 + 0.08 * std::sin(phase * 2 * kPi));
}

void Fist(ObjectPainter& p, double) {
    Hand(p, false, 1.0);
}

void Bubble(ObjectPainter& p, double) {
    p.part({kPaper, 0.3f, 16, 3, 0.04f}, Ellipse(20, 18, 19, 16) + Polygon({{6, 26}, {2, 40}, {18, 31}}));
    p.part({Hex(0x2E5FA8), 0.3f, 16, 1.5f, 0.02f}, Ellipse(20, 10, 3, 3));
    p.part({Hex(0x2E5FA8), 0.3f, 16, 1.5f, 0.02f}, RoundRect(17.5, 15, 22.5, 28, 2));
}

// The phase goes unused because the rocking comes from the angle DrawCursorStrip gives the
// painter.
void Candy(ObjectPainter& p, double phase) {
    (void)phase;
    p.part({Hex(0xE0508A), 0.5f, 20, 2, 0.04f}, Polygon({{4, 10}, {14, 18}, {4, 26}}));
    p.part({Hex(0xE0508A), 0.5f, 20, 2, 0.04f}, Polygon({{40, 10}, {30, 18}, {40, 26}}));
    p.part({Hex(0xF3A03C), 0.5f, 20, 4, 0.04f}, Ellipse(22, 18, 10, 8));
    p.line({1, 1, 1}, 0.8f, 2, {{16, 16}, {28, 20}});
}

void DirectionArrow(ObjectPainter& p, double, double angle) {
    // The outline points up around the origin, is turned there and only then moved to the middle
    // of the box. With y running down, a positive angle turns clockwise: at 90 degrees the tip
    // 0,-20 lands on 20,0, which is east.
    Points shape = {{0, -20}, {16, -2}, {7, -2}, {7, 20}, {-7, 20}, {-7, -2}, {-16, -2}};
    for (auto& [x, y] : shape) {
        const double rx = x * std::cos(angle) - y * std::sin(angle), ry = x * std::sin(angle) + y * std::cos(angle);
        x = kBox / 2 + rx;
        y = kBox / 2 + ry;
    }
    p.part({Hex(0xF2D048), 0.5f, 22, 3, 0.03f}, Polygon(shape));
}

void Doorway(ObjectPainter& p, double) {
    p.part({Hex(0x7A5030), 0.2f, 12, 3, 0.08f}, RoundRect(6, 4, kBox - 6, kBox, 14));
    p.paint({0.1f, 0.07f, 0.05f}, 0.9f, RoundRect(12, 10, kBox - 12, kBox, 10));
    p.part({Hex(0xF2D048), 0.5f, 22, 2, 0.03f},
           Polygon({{kBox / 2, 14}, {kBox / 2 + 10, 26}, {kBox / 2 + 4, 26}, {kBox / 2 + 4, 38}, {kBox / 2 - 4, 38},
                    {kBox / 2 - 4, 26}, {kBox / 2 - 10, 26}}));
}

void DrawFrame(const std::string& name, ObjectPainter& p, double phase) {
    if (name == "crazy") return Swirl(p, phase);
    if (name == "default") return Arrow(p, phase);
    if (name == "investigate") return Magnifier(p, phase);
    if (name == "collect") return OpenHand(p, phase);
    if (name == "info") return Bubble(p, phase);
    if (name == "hold") return Fist(p, phase);
    if (name == "tricktreat") return Candy(p, phase);
    if (name == "into") return Doorway(p, phase);
    // The name "into" is in kDirections too but has to be caught above, since its index 8 would
    // give a full turn and draw the north arrow. A name that gets here must be one of the eight
    // compass points.
    const auto at = std::find(kDirections.begin(), kDirections.end(), name);
    DirectionArrow(p, phase, static_cast<double>(at - kDirections.begin()) * kPi / 4);
}

} // namespace

const std::vector<CursorLook>& CursorLooks() {
    static const std::vector<CursorLook> looks = [] {
        std::vector<CursorLook> list = {{"crazy", 8, 60},      {"default", 1, 1000}, {"investigate", 1, 1000},
                                        {"collect", 8, 90},    {"info", 1, 1000},    {"hold", 1, 1000},
                                        {"tricktreat", 8, 90}};
        for (const std::string& direction : kDirections)
            list.push_back({direction, 1, 1000});
        return list;
    }();
    return looks;
}

Canvas DrawCursorStrip(const CursorLook& look, uint64_t seed) {
    Canvas strip(kCursorSize * look.frames, kCursorSize);
    for (int f = 0; f < look.frames; ++f) {
        // Frames turn the tricks and swirls; the candy rocks a little.
        const double angle = look.name == "tricktreat" ? 0.25 * std::sin(f * 2 * kPi / look.frames) : 0.0;
        // Each frame gets its own painter with the same seed, so frames differ only by phase and
        // angle. The candy's angle peaks at 0.25 radians, about 14 degrees, at frame 2 of 8.
        ObjectPainter p(kCursorSize, kCursorSize, kBox, kBox, 1.0, angle, seed);
        DrawFrame(look.name, p, static_cast<double>(f) / look.frames);
        strip.over(p.finish(), f * kCursorSize, 0);
    }
    return strip;
}

std::string CursorAnimationXml(const CursorLook& look) {
    const int size = kCursorSize, half = kCursorSize / 2;
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<sequence name=\"" + look.name + "\"><img name=\"" +
                      look.name + ".png\" w=\"" + std::to_string(size * look.frames) + "\" h=\"" +
                      std::to_string(size) + "\"/>\n  <framelist>\n";
    for (int f = 0; f < look.frames; ++f)
        xml += "    <frame x=\"" + std::to_string(f * size) + "\" y=\"0\" w=\"" + std::to_string(size) + "\" h=\"" +
               std::to_string(size) + "\" regx=\"" + std::to_string(half) + "\" regy=\"" + std::to_string(half) +
               "\"/>\n";
    xml += "  </framelist>\n  <timeline name=\"main\" frametime=\"" + std::to_string(look.frameMs) + "\">\n   ";
    // Keyframes number the frames from 1, while the x offsets above count from 0.
    for (int f = 0; f < look.frames; ++f)
        xml += " <keyframe frame=\"" + std::to_string(f + 1) + "\"/>";
    xml += "\n  </timeline>\n</sequence>\n";
    return xml;
}

Canvas DrawGlowSprite(int size) {
    Canvas c(size, size);
    Mask m{size, size, std::vector<float>(static_cast<size_t>(size) * size)};
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const float u = (x + 0.5f) / size * 2 - 1, v = (y + 0.5f) / size * 2 - 1;
            const float d = std::sqrt(u * u + v * v);
            // The max keeps the corners, where d exceeds 1, from giving pow a negative base and so
            // NaN. The factor 1.2 with the clamp makes a small fully opaque core, out to about d =
            // 0.08.
            m.v[static_cast<size_t>(y) * size + x] = std::clamp(std::pow(std::max(0.0f, 1 - d), 2.2f) * 1.2f, 0.0f, 1.0f);
        }
    c.fill(m, 0, 0, [](int, int) { return Rgb{1, 1, 1}; });
    return c;
}

Canvas DrawStarSprite(int size) {
    Canvas c(size, size);
    Mask m{size, size, std::vector<float>(static_cast<size_t>(size) * size)};
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const float u = std::abs((x + 0.5f) / size * 2 - 1), v = std::abs((y + 0.5f) / size * 2 - 1);
            const float core = std::max(0.0f, 1 - std::sqrt(u * u + v * v) * 2.2f);
            // Each term is a thin ray along one axis. It fades to 0 at 1/9 of the half size across
            // and at about 0.95 along, so the points end before the sprite's edge.
            const float rays = std::max(0.0f, 1 - u * 9 - v * 1.05f) + std::max(0.0f, 1 - v * 9 - u * 1.05f);
            m.v[static_cast<size_t>(y) * size + x] = std::clamp(core + rays, 0.0f, 1.0f);
        }
    c.fill(m, 0, 0, [](int, int) { return Rgb{1, 1, 1}; });
    return c;
}

Canvas DrawTwinkleStrip(int size, int frames) {
    Canvas strip(size * frames, size);
    for (int f = 0; f < frames; ++f) {
        // Swells and fades once over the strip, so the loop has no seam.
        const float phase =
            0.5f - 0.5f * std::cos(6.2831853f * static_cast<float>(f) / static_cast<float>(frames));
        // At size 48 with 12 frames, frame 0 has phase 0 and a 26-pixel star set 11 pixels in, and
        // frame 6 has phase 1 and the full 48.
        const int s = std::max(4, static_cast<int>(static_cast<float>(size) * (0.55f + 0.45f * phase)));
        const auto gold = [](int, int) { return Rgb{1.0f, 0.88f, 0.55f}; };
        Canvas star(s, s);
        star.fill(DrawGlowSprite(s).alphaMask(), 0, 0, gold, 0.6f);
        star.fill(DrawStarSprite(s).alphaMask(), 0, 0, gold);
        strip.over(star, f * size + (size - s) / 2, (size - s) / 2, 0.35f + 0.65f * phase);
    }
    return strip;
}

} // namespace mkcontent
