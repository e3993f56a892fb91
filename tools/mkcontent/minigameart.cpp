#include "tools/mkcontent/minigameart.h"

#include "tools/mkcontent/adventurescenes.h"
#include "tools/mkcontent/objectart.h"
#include "tools/mkcontent/objectpainter.h"
#include "tools/mkcontent/sceneart.h"
#include "tools/mkcontent/uiart.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <map>

namespace mkcontent {

namespace {

constexpr int kScreenW = mkscene::kSceneWidth;
constexpr int kScreenH = mkscene::kSceneHeight;
constexpr float kPi = 3.14159265f;
// Room the parchment mount leaves round a picture.
constexpr int kMount = 22;

mkscene::Layer LayerAt(const std::string& name, const Canvas& c, int left, int top) {
    return {name, left, top, c.width(), c.height(), c.toRgba8()};
}

mkscene::Layer LayerCentred(const std::string& name, const Canvas& c, int cx, int cy) {
    return LayerAt(name, c, cx - c.width() / 2, cy - c.height() / 2);
}

Canvas Crop(const Canvas& source, int x, int y, int w, int h) {
    Canvas out(w, h);
    out.over(source, -x, -y);
    return out;
}

// A smaller copy, each pixel the mean of the source pixels it covers.
Canvas Shrunk(const Canvas& source, int w, int h) {
    Canvas out(w, h);
    const float sx = static_cast<float>(source.width()) / w, sy = static_cast<float>(source.height()) / h;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            Rgb sum;
            int n = 0;
            for (int v = static_cast<int>(y * sy); v < static_cast<int>((y + 1) * sy); ++v)
                for (int u = static_cast<int>(x * sx); u < static_cast<int>((x + 1) * sx); ++u, ++n) {
                    const Rgb c = source.colourAt(u, v);
                    sum.r += c.r, sum.g += c.g, sum.b += c.b;
                }
            out.blend(x, y, Scale(sum, 1.0f / std::max(1, n)), 1);
        }
    return out;
}

float HueOf(Rgb c) {
    const float high = std::max({c.r, c.g, c.b}), low = std::min({c.r, c.g, c.b}), d = high - low;
    if (d < 1e-4f) return 0;
    float h = high == c.r ? (c.g - c.b) / d : high == c.g ? 2 + (c.b - c.r) / d : 4 + (c.r - c.g) / d;
    h /= 6;
    return h < 0 ? h + 1 : h;
}

// The same object in a plainly other colour: its shading kept, its paint
// turned to a vivid hue opposite its own (a grey or brown one too); the
// dark outline stays.
Canvas Recoloured(const Canvas& c) {
    Rgb mean;
    float weight = 0;
    for (int y = 0; y < c.height(); ++y)
        for (int x = 0; x < c.width(); ++x) {
            const Rgb p = c.colourAt(x, y);
            const float a = c.alphaAt(x, y);
            mean.r += p.r * a, mean.g += p.g * a, mean.b += p.b * a, weight += a;
        }
    const float hue = std::fmod(HueOf(Scale(mean, 1.0f / std::max(weight, 1e-3f))) + 0.5f, 1.0f);
    Canvas out(c.width(), c.height());
    for (int y = 0; y < c.height(); ++y)
        for (int x = 0; x < c.width(); ++x) {
            const Rgb p = c.colourAt(x, y);
            const float value = std::max({p.r, p.g, p.b});
            out.blend(x, y, value < 0.12f ? p : Hsv(hue, 0.8f, 0.35f + 0.65f * value), c.alphaAt(x, y));
        }
    return out;
}

Mask FullMask(int w, int h, float value) {
    return {w, h, std::vector<float>(static_cast<size_t>(w) * h, value)};
}

// The table the games are played on: the painting of the scene the game is
// played from, dimmed and softened so the pieces stand out, with a warm
// light in the middle.
Canvas BoardBackdrop(Canvas c, uint64_t seed) {
    BrushStrokes(c, seed + 1, 10, 0.6f);
    Mask shade = FullMask(kScreenW, kScreenH, 0);
    for (int y = 0; y < kScreenH; ++y)
        for (int x = 0; x < kScreenW; ++x) {
            const float u = (x - kScreenW / 2.0f) / (kScreenW / 2.0f),
                        v = (y - kScreenH / 2.0f) / (kScreenH / 2.0f);
            shade.v[static_cast<size_t>(y) * kScreenW + x] = std::min(0.85f, 0.45f + 0.3f * (u * u + v * v));
        }
    c.fill(shade, 0, 0, [](int, int) { return Hex(0x160E0A); });
    return c;
}

// A parchment mount behind an area of the board.
void Mount(Canvas& board, int x, int y, int w, int h, uint64_t seed) {
    board.over(DrawParchmentPanel(w + 2 * kMount, h + 2 * kMount, seed), x - kMount, y - kMount);
}

// A dark recess: where pieces are to go.
void Recess(Canvas& board, int x, int y, int w, int h, float strength) {
    board.fill(FullMask(w, h, strength), x, y, [](int, int) { return Hex(0x2A1C12); });
}

// The picture the puzzles are made of: a corner of the painted garden with
// a few objects in it, laid on as brush strokes.
// A few objects lying about the picture, their tops at `top` or below.
void ScatterObjects(Canvas& c, Random& r, int top) {
    const int w = c.width(), h = c.height();
    const std::vector<ObjectKind>& kinds = ObjectKinds();
    const int objects = 3 + w * h / 90000;
    for (int i = 0; i < objects; ++i) {
        const ObjectKind& kind = kinds[static_cast<size_t>(r.range(0, static_cast<int>(kinds.size()) - 1))];
        const Canvas o =
            DrawObject(kind, r.uniform(0.16, 0.24) * std::min(w, h), r.uniform(-0.4, 0.4), r.next());
        c.over(o, r.range(0, w - o.width()), r.range(top, std::max(top, h - o.height())));
    }
}

Canvas PaintPicture(int w, int h, uint64_t seed) {
    Random r(seed);
    const Canvas garden = PaintBackground(Theme::Garden, r.next());
    // Low in the garden: mostly lawn and trees, a strip of sky, so that
    // every square or tile cut from it shows something to place it by.
    const int x = r.range(0, kScreenW - w), y = std::clamp(kScreenH - h - r.range(0, 60), 0, kScreenH - h);
    Canvas c = Crop(garden, x, y, w, h);
    ScatterObjects(c, r, h / 4);
    BrushStrokes(c, r.next(), 7, 0.55f);
    return c;
}

// The bell tower whose attic the adventure climbs to next, height pixels
// tall: a stone shaft, the belfry with its bell in an open arch, and at the
// very top the attic with its lit window under a pointed roof.
Canvas DrawBellTower(double height, uint64_t seed) {
    constexpr double kW = 60, kH = 250;
    const double scale = height / kH;
    const auto [w, h] = ObjectPainter::SpriteSize(kW, kH, scale, 0);
    ObjectPainter p(w, h, kW, kH, scale, 0, seed);
    const Material stone{Hex(0xA89A86), 0.1f, 8, 3, 0.16f};
    const Material trim{Hex(0x8C7E6C), 0.1f, 8, 2, 0.12f};
    const Rgb dark = Hex(0x201814);
    p.part(stone, Rect(12, 130, 48, 250));
    p.paint(dark, 0.8f, Rect(27, 196, 33, 214));
    p.part(stone, Rect(10, 92, 50, 132));
    p.paint(dark, 0.95f, Rect(21, 104, 39, 132) + Ellipse(30, 104, 9, 9));
    p.part({Hex(0xB5832F), 0.55f, 22, 2, 0.04f}, Lathe(30, {{99, 2.5}, {103, 5}, {115, 7}, {123, 9.5}}));
    p.part(trim, Rect(7, 86, 53, 93));
    p.part(stone, Rect(11, 56, 49, 87));
    p.paint(Hex(0xF6D47A), 1, Rect(25, 63, 35, 79));
    p.part(trim, Rect(6, 52, 54, 58));
    p.part({Hex(0x7A3426), 0.2f, 10, 3, 0.1f}, Polygon({{30, 0}, {55, 54}, {5, 54}}));
    return p.finish();
}

// The jigsaw's picture, as its closing line tells it: the garden path
// running away from the viewer and, beyond it where it meets the hills, the
// bell tower; a few objects lie on the lawn in front.
Canvas PaintJigsawPicture(int w, int h, uint64_t seed) {
    Random r(seed);
    const Painting garden = PaintScene(Theme::Garden, r.next());
    const GardenPath& path = *garden.path;
    // The path's far end near the middle, the horizon two fifths down.
    const int x = std::clamp(static_cast<int>(path.x) - w / 2 + r.range(-40, 40), 0, kScreenW - w);
    const int y = std::clamp(path.horizon - h * 2 / 5, 0, kScreenH - h);
    Canvas c = Crop(garden.canvas, x, y, w, h);
    const int horizon = path.horizon - y;
    // Beside the path's far end, its foot in the meadow's first grass.
    const Canvas tower = DrawBellTower(h * 0.42, r.next());
    const int towerX = static_cast<int>(path.x) - x + (r.chance(0.5) ? 1 : -1) * w / 8 - tower.width() / 2;
    const int foot = horizon + 40;
    c.over(tower, std::clamp(towerX, 0, w - tower.width()), foot - tower.height());
    // On the lawn, below the tower's foot.
    ScatterObjects(c, r, foot + 10);
    BrushStrokes(c, r.next(), 7, 0.55f);
    return c;
}

// A thin lit and shaded rim, so neighbouring squares read apart.
void Bevel(Canvas& c, int width) {
    const int w = c.width(), h = c.height();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int d = std::min({x, y, w - 1 - x, h - 1 - y});
            if (d >= width) continue;
            const bool lit = x + y < (w + h) / 2 && (x < width || y < width);
            c.blend(x, y, lit ? Rgb{1, 0.95f, 0.8f} : Rgb{0.1f, 0.06f, 0.04f},
                    0.45f * (1 - d / float(width)));
        }
}

// ---- sliding squares ----------------------------------------------------------------------

mkscene::Scene SliderScene(const Canvas& painting, uint64_t seed) {
    Random r(seed);
    Canvas board = BoardBackdrop(painting, r.next());
    const Canvas picture = PaintPicture(kSliderPicture, kSliderPicture, r.next());
    const int left = kSliderOriginX - kSliderPicture / 2, top = kSliderOriginY - kSliderPicture / 2;
    Mount(board, left, top, kSliderPicture, kSliderPicture, r.next());
    Recess(board, left, top, kSliderPicture, kSliderPicture, 0.85f);
    // The finished picture to copy from, small, beside the board.
    constexpr int kThumb = 150;
    const int thumbX = left + kSliderPicture + 56, thumbY = top + 10;
    Mount(board, thumbX, thumbY, kThumb, kThumb, r.next());
    board.over(Shrunk(picture, kThumb, kThumb), thumbX, thumbY);

    // The squares' edges are painted into the picture, so each cut piece
    // shows its own rim.
    Canvas squares = picture;
    const int cell = kSliderPicture / kSliderGrid;
    for (int row = 0; row < kSliderGrid; ++row)
        for (int column = 0; column < kSliderGrid; ++column) {
            Canvas piece = Crop(picture, column * cell, row * cell, cell, cell);
            Bevel(piece, 5);
            squares.over(piece, column * cell, row * cell);
        }
    // The recess stays bare everywhere: wherever the empty cell lies it must
    // look empty. The game lays the whole picture over the solved board.
    mkscene::Scene scene;
    scene.layers.push_back(LayerAt("Background", board, 0, 0));
    scene.layers.push_back(LayerAt("tiles", squares, left, top));
    return scene;
}

// ---- match-three --------------------------------------------------------------------------

struct Token {
    const char* kind;
    uint32_t colour;
};
constexpr Token kTokens[kMatchPieceKinds] = {
    {"apple", 0xB8342C}, {"bell", 0x2F6DB5}, {"leaf", 0x3C8C3A}, {"crown", 0xD9A520}, {"shell", 0x7A4AA8},
};

Canvas MatchPiece(int index, uint64_t seed) {
    const Token& token = kTokens[index];
    ObjectPainter p(kMatchPiece, kMatchPiece, kMatchPiece - 2 * ObjectPainter::kMargin,
                    kMatchPiece - 2 * ObjectPainter::kMargin, 1.0, 0.0, seed);
    const double d = kMatchPiece - 2 * ObjectPainter::kMargin;
    p.part({Hex(token.colour), 0.5f, 20, 7, 0.05f}, Ellipse(d / 2, d / 2, d / 2, d / 2));
    p.paint(Hex(0xFFF4D8), 0.35f, Ellipse(d / 2, d / 2, d / 2 - 5, d / 2 - 5));
    Canvas c = p.finish();
    if (const ObjectKind* kind = FindObjectKind(token.kind)) {
        const Canvas o = DrawObject(*kind, d * 0.7, 0.0, seed + 1);
        c.over(o, (c.width() - o.width()) / 2, (c.height() - o.height()) / 2);
    }
    return c;
}

Canvas MatchBoard(const Canvas& painting, uint64_t seed) {
    Random r(seed);
    Canvas board = BoardBackdrop(painting, r.next());
    const int side = kMatchGrid * kMatchPiece;
    const int left = kMatchOriginX - kMatchPiece / 2, top = kMatchOriginY - kMatchPiece / 2;
    Mount(board, left, top, side, side, r.next());
    for (int row = 0; row < kMatchGrid; ++row)
        for (int column = 0; column < kMatchGrid; ++column)
            Recess(board, left + column * kMatchPiece + 2, top + row * kMatchPiece + 2, kMatchPiece - 4,
                   kMatchPiece - 4, (row + column) % 2 ? 0.28f : 0.18f);
    return board;
}

// The bar that fills while the way on is not yet open.
Canvas ProgressBar(int w, int h) {
    Canvas c(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            c.blend(x, y, Mix(Hex(0xFFE7A0), Hex(0xC98A1E), y / float(h)), 0.9f);
    return c;
}

// The way on's plaque while it cannot be used yet: the plaque's own outline
// in a dark veil laid over it, label and all, so it reads as not ready.
Canvas WaitVeil(int w, int h) {
    const Mask plaque = DrawPlaqueButton(w, h, ControlState::Normal, 0).alphaMask();
    Canvas c(w, h);
    c.fill(plaque, 0, 0, [](int, int) { return Hex(0x140E08); }, 0.6f);
    return c;
}

// Where the way on takes clicks: its plaque at the top, not the strip below
// it where the bar fills (dark pixels of a button's mask are not hit).
Canvas PlaqueHitMask(int w, int h, int plaqueH) {
    const Mask plaque = DrawPlaqueButton(w, plaqueH, ControlState::Normal, 0).alphaMask();
    Canvas c(w, h);
    c.fillAll([](int, int) { return Rgb{0, 0, 0}; });
    c.fill(plaque, 0, 0, [](int, int) { return Hex(0xFFFFFF); });
    return c;
}

// ---- pairs --------------------------------------------------------------------------------

constexpr int kCardW = 130;
constexpr int kCardH = 170;
constexpr int kCardGap = 26;

Canvas CardFace(const ObjectKind& kind, uint64_t seed) {
    ObjectPainter p(kCardW, kCardH, kCardW - 12, kCardH - 12, 1.0, 0.0, seed);
    p.part({Hex(0xF3E7C8), 0.15f, 10, 4, 0.05f}, RoundRect(0, 0, kCardW - 12, kCardH - 12, 12));
    p.line(Hex(0xB08A3A), 0.8f, 2,
           {{8, 8}, {kCardW - 20.0, 8}, {kCardW - 20.0, kCardH - 20.0}, {8, kCardH - 20.0}, {8, 8}});
    Canvas c = p.finish();
    const Canvas o = DrawObject(kind, 92, 0.0, seed + 1);
    c.over(o, (c.width() - o.width()) / 2, (c.height() - o.height()) / 2);
    return c;
}

Canvas CardBack(uint64_t seed) {
    ObjectPainter p(kCardW, kCardH, kCardW - 12, kCardH - 12, 1.0, 0.0, seed);
    const double w = kCardW - 12, h = kCardH - 12;
    p.part({Hex(0x6A2430), 0.3f, 14, 4, 0.08f}, RoundRect(0, 0, w, h, 12));
    p.line(Hex(0xE2B43C), 0.9f, 3, {{9, 9}, {w - 9, 9}, {w - 9, h - 9}, {9, h - 9}, {9, 9}});
    p.paint(Hex(0xE2B43C), 0.85f,
            Polygon({{w / 2, h / 2 - 36}, {w / 2 + 26, h / 2}, {w / 2, h / 2 + 36}, {w / 2 - 26, h / 2}}));
    p.paint(Hex(0x6A2430), 1, Ellipse(w / 2, h / 2, 9, 9));
    return p.finish();
}

mkscene::Scene PairsScene(const Canvas& painting, uint64_t seed) {
    Random r(seed);
    Canvas board = BoardBackdrop(painting, r.next());
    const int width = kPairsColumns * kCardW + (kPairsColumns - 1) * kCardGap;
    const int height = kPairsRows * kCardH + (kPairsRows - 1) * kCardGap;
    const int left = (kScreenW - width) / 2, top = 120;
    Mount(board, left - 10, top - 10, width + 20, height + 20, r.next());
    mkscene::Scene scene;
    scene.layers.push_back(LayerAt("Background", board, 0, 0));

    // Which pair lies where: the kinds from the seed, the places shuffled.
    constexpr int kPairs = kPairsColumns * kPairsRows / 2;
    std::vector<const ObjectKind*> pool;
    for (const char* name : {"teapot", "clock", "lantern", "bell", "anchor", "mushroom", "crown", "starfish"})
        if (const ObjectKind* kind = FindObjectKind(name)) pool.push_back(kind);
    std::vector<std::pair<const ObjectKind*, char>> cards;
    for (int i = 0; i < kPairs && !pool.empty(); ++i) {
        const size_t k = static_cast<size_t>(r.range(0, static_cast<int>(pool.size()) - 1));
        cards.push_back({pool[k], 'a'});
        cards.push_back({pool[k], 'b'});
        pool.erase(pool.begin() + static_cast<long>(k));
    }
    for (size_t i = cards.size(); i > 1; --i)
        std::swap(cards[i - 1], cards[static_cast<size_t>(r.range(0, static_cast<int>(i) - 1))]);

    const Canvas back = CardBack(r.next());
    std::vector<mkscene::Layer> faces;
    // Both cards of a pair show the same face: the player matches pictures.
    std::map<const ObjectKind*, Canvas> faceOf;
    for (size_t i = 0; i < cards.size(); ++i) {
        const uint64_t faceSeed = r.next();
        auto face = faceOf.find(cards[i].first);
        if (face == faceOf.end())
            face = faceOf.emplace(cards[i].first, CardFace(*cards[i].first, faceSeed)).first;
        const int column = static_cast<int>(i) % kPairsColumns, row = static_cast<int>(i) / kPairsColumns;
        const int cx = left + column * (kCardW + kCardGap) + kCardW / 2;
        const int cy = top + row * (kCardH + kCardGap) + kCardH / 2;
        char backName[32];
        std::snprintf(backName, sizeof backName, "card_back_%02d", static_cast<int>(i + 1));
        scene.layers.push_back(LayerCentred(backName, back, cx, cy));
        faces.push_back(
            LayerCentred("PCK-img_" + cards[i].first->name + "_" + cards[i].second, face->second, cx, cy));
    }
    // The faces lie above every back: a face is drawn only while turned up.
    scene.layers.insert(scene.layers.end(), faces.begin(), faces.end());
    return scene;
}

// ---- jigsaw -------------------------------------------------------------------------------

// Coverage of a jigsaw piece at a point of its layer: the cell square with a
// round tab on each inner side, out (1) or in (-1); 0 is a straight edge, on
// the picture's rim. Inner sides are grown by a pixel, so that neighbours
// overlap a little and the solved picture shows no seam where their soft
// edges meet.
float PieceCoverage(float x, float y, float cell, float margin, const std::array<int, 4>& tabs) {
    constexpr float kGrow = 1;
    const float radius = cell * 0.16f, offset = radius * 0.8f;
    const float x0 = margin - (tabs[3] != 0 ? kGrow : 0), y0 = margin - (tabs[0] != 0 ? kGrow : 0);
    const float x1 = margin + cell + (tabs[1] != 0 ? kGrow : 0), y1 = margin + cell + (tabs[2] != 0 ? kGrow : 0);
    bool inside = x >= x0 && x < x1 && y >= y0 && y < y1;
    // Sides: top, right, bottom, left; each with its outward direction.
    const float mx = margin + cell / 2, my = margin + cell / 2;
    const float centres[4][2] = {{mx, margin}, {margin + cell, my}, {mx, margin + cell}, {margin, my}};
    const float outward[4][2] = {{0, -1}, {1, 0}, {0, 1}, {-1, 0}};
    for (int side = 0; side < 4; ++side) {
        if (tabs[side] == 0) continue;
        const float cx = centres[side][0] + outward[side][0] * offset * tabs[side];
        const float cy = centres[side][1] + outward[side][1] * offset * tabs[side];
        const float r = radius + kGrow * tabs[side];
        const bool inTab = (x - cx) * (x - cx) + (y - cy) * (y - cy) < r * r;
        if (tabs[side] > 0 && inTab) inside = true;
        if (tabs[side] < 0 && inTab) inside = false;
    }
    return inside ? 1.0f : 0.0f;
}

mkscene::Scene JigsawScene(const Canvas& painting, uint64_t seed) {
    Random r(seed);
    Canvas board = BoardBackdrop(painting, r.next());
    const Canvas picture = PaintJigsawPicture(kJigsawPicture, kJigsawPicture, r.next());
    Mount(board, kJigsawLeft, kJigsawTop, kJigsawPicture, kJigsawPicture, r.next());
    Recess(board, kJigsawLeft, kJigsawTop, kJigsawPicture, kJigsawPicture, 0.7f);
    // A faint print of the picture shows where the pieces belong.
    board.over(picture, kJigsawLeft, kJigsawTop, 0.22f);
    // The tray the loose pieces lie on.
    board.over(DrawGlassPanel(kJigsawTrayW, kJigsawTrayH, r.next()), kJigsawTrayX, kJigsawTrayY);
    mkscene::Scene scene;
    scene.layers.push_back(LayerAt("Background", board, 0, 0));

    const int cell = kJigsawPicture / kJigsawGrid;
    const int margin = static_cast<int>(std::ceil(cell * 0.16f * 1.8f)) + 2;
    // Each inner side's tab: horizontal[c][r] between (c, r) and (c + 1, r);
    // vertical[c][r] between (c, r) and (c, r + 1).
    int horizontal[kJigsawGrid][kJigsawGrid] = {}, vertical[kJigsawGrid][kJigsawGrid] = {};
    for (int c = 0; c < kJigsawGrid; ++c)
        for (int row = 0; row < kJigsawGrid; ++row) {
            horizontal[c][row] = r.chance(0.5) ? 1 : -1;
            vertical[c][row] = r.chance(0.5) ? 1 : -1;
        }
    const int side = cell + 2 * margin;
    for (int row = 0; row < kJigsawGrid; ++row)
        for (int c = 0; c < kJigsawGrid; ++c) {
            const std::array<int, 4> tabs = {
                row > 0 ? -vertical[c][row - 1] : 0, c < kJigsawGrid - 1 ? horizontal[c][row] : 0,
                row < kJigsawGrid - 1 ? vertical[c][row] : 0, c > 0 ? -horizontal[c - 1][row] : 0};
            Canvas piece(side, side);
            const int px = c * cell - margin, py = row * cell - margin;
            for (int y = 0; y < side; ++y)
                for (int x = 0; x < side; ++x) {
                    // 2 x 2 samples for a smooth rim.
                    float a = 0;
                    for (float dy : {0.25f, 0.75f})
                        for (float dx : {0.25f, 0.75f})
                            a += PieceCoverage(x + dx, y + dy, static_cast<float>(cell), static_cast<float>(margin),
                                               tabs) / 4;
                    if (a > 0) piece.blend(x, y, picture.colourAt(px + x, py + y), a);
                }
            const std::string name = "PCK-piece_" + std::to_string(row + 1) + "_" + std::to_string(c + 1);
            scene.layers.push_back(LayerAt(name, piece, kJigsawLeft + px, kJigsawTop + py));
        }
    return scene;
}

// ---- spot the difference --------------------------------------------------------------------

constexpr int kDiffW = 470;
constexpr int kDiffH = 420;
constexpr int kDiffTop = 140;
constexpr int kDiffLeft[2] = {30, 1024 - 30 - kDiffW};

mkscene::Scene SpotDiffScene(const Canvas& painting, uint64_t seed) {
    Random r(seed);
    Canvas board = BoardBackdrop(painting, r.next());
    const Canvas picture = PaintPicture(kDiffW, kDiffH, r.next());
    for (int side = 0; side < 2; ++side) {
        Mount(board, kDiffLeft[side], kDiffTop, kDiffW, kDiffH, r.next());
        board.over(picture, kDiffLeft[side], kDiffTop);
    }
    mkscene::Scene scene;
    scene.layers.push_back(LayerAt("Background", board, 0, 0));

    // Spots far enough apart that no two differences overlap.
    std::vector<std::pair<int, int>> spots;
    for (int tries = 0; static_cast<int>(spots.size()) < kDifferences && tries < 2000; ++tries) {
        const int x = r.range(50, kDiffW - 50), y = r.range(50, kDiffH - 50);
        if (std::all_of(spots.begin(), spots.end(), [&](const std::pair<int, int>& s) {
                return std::abs(s.first - x) > 95 || std::abs(s.second - y) > 95;
            }))
            spots.push_back({x, y});
    }
    const std::vector<ObjectKind>& kinds = ObjectKinds();
    for (size_t i = 0; i < spots.size(); ++i) {
        const ObjectKind& kind = kinds[static_cast<size_t>(r.range(0, static_cast<int>(kinds.size()) - 1))];
        const Canvas object = DrawObject(kind, r.uniform(66, 80), r.uniform(-0.3, 0.3), r.next());
        // Three sorts of difference: an object on one side only, in another
        // colour, or turned.
        Canvas other(1, 1);
        switch (i % 3) {
        case 0: {
            // The missing object's place is a patch of the picture itself,
            // shaped like the object, so it can be clicked too.
            other = Canvas(object.width(), object.height());
            const int ox = spots[i].first - object.width() / 2, oy = spots[i].second - object.height() / 2;
            const Mask shape = Dilated(object.alphaMask(), 3);
            other.fill(shape, 0, 0, [&](int x, int y) { return picture.colourAt(ox + x, oy + y); });
            break;
        }
        case 1:
            other = Recoloured(object);
            break;
        default:
            other = DrawObject(kind, object.width() > object.height() ? 60 : 66, 1.2, r.next());
            break;
        }
        const int sideA = r.range(0, 1);
        const std::string stem = "PCK-diff" + std::to_string(i + 1);
        scene.layers.push_back(
            LayerCentred(stem + "a", object, kDiffLeft[sideA] + spots[i].first, kDiffTop + spots[i].second));
        scene.layers.push_back(LayerCentred(stem + "b", other, kDiffLeft[1 - sideA] + spots[i].first,
                                            kDiffTop + spots[i].second));
    }
    return scene;
}

// The mark of a found difference: a ring drawn round in a few strokes; and
// the mark of a miss: a bold red cross that holds a while, then fades.
constexpr int kMarkSize = 96;
constexpr int kMarkFrames = 8;
constexpr int kCircleFrameMs = 60;
constexpr int kCrossFrameMs = 120;

Canvas MarkStrip(bool circle) {
    Canvas strip(kMarkSize * kMarkFrames, kMarkSize);
    const float c = kMarkSize / 2.0f;
    for (int f = 0; f < kMarkFrames; ++f) {
        const float t = (f + 1) / static_cast<float>(kMarkFrames);
        for (int y = 0; y < kMarkSize; ++y)
            for (int x = 0; x < kMarkSize; ++x) {
                const float dx = x + 0.5f - c, dy = y + 0.5f - c;
                float a = 0;
                if (circle) {
                    const float d = std::sqrt(dx * dx + dy * dy);
                    float angle = std::atan2(dy, dx) / (2 * kPi);
                    if (angle < 0) angle += 1;
                    a = std::clamp(4.0f - std::abs(d - (c - 8)), 0.0f, 1.0f) * (angle <= t ? 1.0f : 0.0f);
                } else {
                    const float u = std::abs(dx + dy) / 1.4142f, v = std::abs(dx - dy) / 1.4142f;
                    const float along = std::max(std::abs(dx), std::abs(dy));
                    const float fade = t <= 0.5f ? 1.0f : 1.0f - (t - 0.5f) * 1.7f;
                    a = along < c - 12 ? std::clamp(8.0f - std::min(u, v), 0.0f, 1.0f) * fade : 0.0f;
                }
                if (a > 0)
                    strip.blend(f * kMarkSize + x, y,
                                circle ? Rgb{0.98f, 0.85f, 0.2f} : Rgb{0.85f, 0.1f, 0.08f}, a);
            }
    }
    return strip;
}

} // namespace

std::string StripXml(const std::string& name, const std::string& image, int w, int h, int frames, int frameMs,
                     bool loop, bool stacked) {
    const int across = stacked ? 1 : frames, down = stacked ? frames : 1;
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<sequence name=\"" + name +
                      "\"><img name=\"" + image + "\" w=\"" + std::to_string(w * across) + "\" h=\"" +
                      std::to_string(h * down) + "\"/>\n  <framelist>\n";
    for (int f = 0; f < frames; ++f)
        xml += "    <frame x=\"" + std::to_string(stacked ? 0 : f * w) + "\" y=\"" +
               std::to_string(stacked ? f * h : 0) + "\" w=\"" + std::to_string(w) + "\" h=\"" +
               std::to_string(h) + "\" regx=\"" + std::to_string(w / 2) + "\" regy=\"" +
               std::to_string(h / 2) + "\"/>\n";
    xml += "  </framelist>\n  <timeline name=\"main\" frametime=\"" + std::to_string(frameMs) + "\">\n   ";
    for (int f = 0; f < frames; ++f)
        xml += " <keyframe frame=\"" + std::to_string(f + 1) + "\"/>";
    if (loop) xml += " <keyframe jumpto=\"0\"/>";
    xml += "\n  </timeline>\n</sequence>\n";
    return xml;
}

namespace {

// ---- key-and-lock memory --------------------------------------------------------------------

// A lock's picture, with room round it for its raised shackle and its glow.
constexpr int kLockW = 150;
constexpr int kLockH = 200;
constexpr int kLockY = 250;
constexpr int kKeyY = 560;
constexpr int kMemorySlot[kMemoryKeys] = {212, 412, 612, 812};
constexpr uint32_t kKeyColours[kMemoryKeys] = {0xC0392B, 0x2E86C1, 0x27AE60, 0x8E44AD};
constexpr int kUnlockFrames = 6;
constexpr int kUnlockFrameMs = 90;
// The door panel the locks hang on.
constexpr int kDoorX = 120, kDoorY = 130, kDoorW = 784, kDoorH = 250;

// n pips in a row about (cx, cy), the number a key and its lock share.
void Pips(ObjectPainter& p, int n, double cx, double cy, double radius) {
    for (int i = 0; i < n; ++i)
        p.paint(Hex(0xFFF4D0), 1, Ellipse(cx + (i - (n - 1) / 2.0) * radius * 2.6, cy, radius, radius));
}

// A padlock with its coloured plate; lift raises the shackle (0 shut, 1 open).
Canvas Padlock(int number, float lift, bool withKey, uint64_t seed) {
    // The design leaves the shackle's height above the shut shackle free.
    constexpr double kRise = 22;
    const double w = 98, h = 138 + kRise, y0 = kRise;
    ObjectPainter p(kLockW, kLockH, w, h, 1.0, 0.0, seed);
    // The shackle: an arch on two legs into the body. It rises as the lock
    // opens, its short leg coming free of the body.
    const double rise = kRise * lift, cx = w / 2, half = 26, arch = y0 + 36 - rise;
    Points shackle{{cx - half, y0 + 62}};
    for (int i = 0; i <= 16; ++i) {
        const double a = kPi * (1 + i / 16.0);
        shackle.emplace_back(cx + half * std::cos(a), arch + half * std::sin(a));
    }
    shackle.emplace_back(cx + half, y0 + 62 - rise);
    p.tube({Hex(0xA9AEB4), 0.8f, 20, 4, 0.03f}, 9, shackle);
    p.part({Hex(0xC9A23A), 0.7f, 18, 6, 0.05f}, RoundRect(4, y0 + 52, w - 4, h - 2, 14));
    p.part({Hex(kKeyColours[number - 1]), 0.5f, 20, 4, 0.05f}, RoundRect(16, y0 + 64, w - 16, y0 + 96, 8));
    Pips(p, number, w / 2, y0 + 80, 5);
    p.paint(Hex(0x1A1208), 1,
            Ellipse(w / 2, y0 + 112, 7, 7) + Polygon({{w / 2 - 4, y0 + 114},
                                                      {w / 2 + 4, y0 + 114},
                                                      {w / 2 + 6, y0 + 130},
                                                      {w / 2 - 6, y0 + 130}}));
    if (withKey)
        p.part({Hex(0xE2B43C), 0.8f, 20, 3, 0.03f}, RoundRect(w / 2 - 5, y0 + 104, w / 2 + 5, h - 2, 3));
    Canvas c = p.finish();
    if (lift >= 1) {
        // Open: a warm glow round it.
        Canvas glow(c.width(), c.height());
        Mask m = Blurred(Dilated(c.alphaMask(), 4), 6);
        glow.fill(
            m, 0, 0, [](int, int) { return Hex(0xFFE08A); }, 0.8f);
        glow.over(c, 0, 0);
        return glow;
    }
    return c;
}

// What the memory board draws from its seed, in this order: the table, the
// door panel, which slot each lock and each key takes; then the keys.
struct MemoryLayout {
    Random random;
    uint64_t backdrop = 0, door = 0;
    std::array<int, kMemoryKeys> lockSlot{}, keySlot{};
};

MemoryLayout MemoryLayoutOf(uint64_t seed) {
    MemoryLayout m{Random(seed)};
    m.backdrop = m.random.next();
    m.door = m.random.next();
    for (int i = 0; i < kMemoryKeys; ++i)
        m.lockSlot[static_cast<size_t>(i)] = m.keySlot[static_cast<size_t>(i)] = i;
    for (auto* slots : {&m.lockSlot, &m.keySlot})
        for (int i = kMemoryKeys; i > 1; --i)
            std::swap((*slots)[static_cast<size_t>(i - 1)], (*slots)[static_cast<size_t>(m.random.range(0, i - 1))]);
    return m;
}

Canvas DoorPanel(uint64_t seed) {
    return DrawParchmentPanel(kDoorW + 2 * kMount, kDoorH + 2 * kMount, seed);
}

Canvas NumberedKey(int number, uint64_t seed) {
    const double w = 150, h = 60;
    ObjectPainter p(164, 74, w, h, 1.0, 0.0, seed);
    const Material metal{Hex(0xC9A23A), 0.75f, 18, 4, 0.04f};
    p.part({Hex(kKeyColours[number - 1]), 0.5f, 20, 5, 0.05f}, Ellipse(30, 30, 28, 28));
    Pips(p, number, 30, 30, 4);
    p.part(metal, RoundRect(56, 24, w - 4, 36, 4));
    p.part(metal, Rect(w - 34, 34, w - 26, 52) + Rect(w - 20, 34, w - 12, 46));
    return p.finish();
}

Canvas HighlightRing(int size) {
    Canvas c(size, size);
    const float centre = size / 2.0f;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const float d = std::hypot(x + 0.5f - centre, y + 0.5f - centre);
            const float a = std::exp(-(d - (centre - 14)) * (d - (centre - 14)) / 60.0f);
            c.blend(x, y, Hex(0xFFF0A0), a);
        }
    return c;
}

mkscene::Scene MemoryScene(const Canvas& painting, uint64_t seed) {
    MemoryLayout m = MemoryLayoutOf(seed);
    Canvas board = BoardBackdrop(painting, m.backdrop);
    // The locks hang on a door panel; their layers stay hidden, so the
    // board shows them.
    board.over(DoorPanel(m.door), kDoorX - kMount, kDoorY - kMount);
    Recess(board, 120, 480, 784, 160, 0.35f);
    mkscene::Scene scene;
    std::vector<mkscene::Layer> layers;
    for (int n = 1; n <= kMemoryKeys; ++n) {
        const Canvas lock = Padlock(n, 0, false, seed + static_cast<uint64_t>(n));
        const int lx = kMemorySlot[m.lockSlot[static_cast<size_t>(n - 1)]];
        board.over(lock, lx - lock.width() / 2, kLockY - lock.height() / 2);
        layers.push_back(LayerCentred("REQ-lock" + std::to_string(n), lock, lx, kLockY));
    }
    scene.layers.push_back(LayerAt("Background", board, 0, 0));
    scene.layers.insert(scene.layers.end(), layers.begin(), layers.end());
    scene.layers.push_back(LayerCentred("hilight", HighlightRing(170), kMemorySlot[0], kLockY));
    for (int n = 1; n <= kMemoryKeys; ++n)
        scene.layers.push_back(LayerCentred("PCK-key" + std::to_string(n), NumberedKey(n, m.random.next()),
                                            kMemorySlot[m.keySlot[static_cast<size_t>(n - 1)]], kKeyY));
    return scene;
}

// Lock n opening where it hangs on the board. The board shows the shut lock
// under the animation, so each frame first covers the shut lock with the
// door panel behind it: no part of it shows round the raised shackle.
Canvas UnlockStrip(int number, uint64_t seed) {
    const MemoryLayout m = MemoryLayoutOf(seed);
    const Canvas door = DoorPanel(m.door);
    const int left = kMemorySlot[m.lockSlot[static_cast<size_t>(number - 1)]] - kLockW / 2 - (kDoorX - kMount),
              top = kLockY - kLockH / 2 - (kDoorY - kMount);
    const Mask shut = Dilated(Padlock(number, 0, false, seed + static_cast<uint64_t>(number)).alphaMask(), 1);
    Canvas strip(kLockW * kUnlockFrames, kLockH);
    for (int f = 0; f < kUnlockFrames; ++f) {
        const float lift = f / static_cast<float>(kUnlockFrames - 1);
        Canvas frame(kLockW, kLockH);
        frame.fill(shut, 0, 0, [&](int x, int y) { return door.colourAt(left + x, top + y); });
        frame.over(Padlock(number, lift, true, seed + static_cast<uint64_t>(number)), 0, 0);
        strip.over(frame, f * kLockW, 0);
    }
    return strip;
}

// ---- tile-rotate chain ----------------------------------------------------------------------

// Things that plainly stand one way up.
constexpr const char* kUprightKinds[] = {"candle",  "bottle",   "tea_cup", "lantern", "vase",   "teapot",
                                         "bell",    "mushroom", "umbrella", "anchor", "crown",  "clock"};

// The tiles' picture: a corner of the garden with, in every tile, an upright
// thing standing on the grass, so that each tile shows which way is up
// however little sky or path it holds.
Canvas TilesPicture(uint64_t seed) {
    Random r(seed);
    constexpr int kSide = kTileGrid * kTileSize;
    const Canvas garden = PaintBackground(Theme::Garden, r.next());
    Canvas c = Crop(garden, r.range(0, kScreenW - kSide), kScreenH - kSide - r.range(0, 60), kSide, kSide);
    std::vector<const ObjectKind*> kinds;
    for (const char* name : kUprightKinds)
        if (const ObjectKind* kind = FindObjectKind(name)) kinds.push_back(kind);
    for (size_t i = kinds.size(); i > 1; --i)
        std::swap(kinds[i - 1], kinds[static_cast<size_t>(r.range(0, static_cast<int>(i) - 1))]);
    // Clear of the tile's bevelled rim.
    constexpr int kInset = 12;
    for (int cell = 0; cell < kTileGrid * kTileGrid && !kinds.empty(); ++cell) {
        const ObjectKind& kind = *kinds[static_cast<size_t>(cell) % kinds.size()];
        const Canvas o = DrawObject(kind, r.uniform(0.46, 0.56) * kTileSize, r.uniform(-0.08, 0.08), r.next());
        const int x0 = cell % kTileGrid * kTileSize, y0 = cell / kTileGrid * kTileSize;
        const int left = x0 + std::clamp(kTileSize / 2 - o.width() / 2 + r.range(-18, 18), kInset,
                                         kTileSize - kInset - o.width());
        const int top = y0 + std::clamp(kTileSize * 4 / 5 - o.height() + r.range(-8, 8), kInset,
                                        kTileSize - kInset - o.height());
        // Its shadow on the grass at its foot.
        const int footY = top + o.height() - ObjectPainter::kMargin;
        c.fill(
            Blurred(RenderMask(o.width() + 16, 16, Ellipse(o.width() / 2.0 + 10, 8, o.width() * 0.4, 4)), 2),
            left - 8, footY - 8, [](int, int) { return Hex(0x1A140A); }, 0.6f);
        c.over(o, left, top);
    }
    BrushStrokes(c, r.next(), 7, 0.55f);
    return c;
}

mkscene::Scene TilesScene(const Canvas& painting, uint64_t seed) {
    Random r(seed);
    Canvas board = BoardBackdrop(painting, r.next());
    const int side = kTileGrid * kTileSize;
    const int left = (kScreenW - side) / 2, top = 150;
    Mount(board, left, top, side, side, r.next());
    Recess(board, left, top, side, side, 0.8f);
    const Canvas picture = TilesPicture(r.next());
    mkscene::Scene scene;
    scene.layers.push_back(LayerAt("Background", board, 0, 0));
    for (int row = 0; row < kTileGrid; ++row)
        for (int column = 0; column < kTileGrid; ++column) {
            Canvas tile = Crop(picture, column * kTileSize, row * kTileSize, kTileSize, kTileSize);
            Bevel(tile, 6);
            scene.layers.push_back(LayerAt("PCK-tile_" + std::to_string(row * kTileGrid + column + 1), tile,
                                           left + column * kTileSize, top + row * kTileSize));
        }
    return scene;
}

using SeedOf = std::function<uint64_t(const std::string&)>;

// The seed the content paints the scene a level is played from with.
uint64_t BackdropSeed(const std::string& level, const SeedOf& seedOf) {
    return seedOf(kSceneSeedPart + MiniGameScene(level));
}

ContentJob SceneJob(const std::string& level, const SeedOf& seedOf) {
    return {"find/" + level + "/split/coords.txt",
            [level, seed = seedOf("minigame-" + level),
             backdrop = BackdropSeed(level, seedOf)](const std::filesystem::path& file, std::string& error) {
                return mkscene::WriteSplit(MakeMiniGameScene(level, seed, MiniGameBackdrop(level, backdrop)),
                                           file.parent_path().string(), error);
            }};
}

// Each level in the order the adventure plays them, and the scene it is
// played from: the one whose level leads to it ("ACT1NextLev" of
// "scripts/levels/<scene>.lua" and of the levels after it).
struct PlayedFrom {
    const char* level;
    const char* scene;
};
constexpr PlayedFrom kPlayedFrom[] = {{"slider", "street"},   {"matchthree", "street"}, {"pairs", "garden"},
                                      {"jigsaw", "garden"},   {"spotdiff", "attic"},    {"memory", "attic"},
                                      {"tiles", "attic"}};

} // namespace

const std::vector<std::string>& MiniGameLevels() {
    static const std::vector<std::string> levels = [] {
        std::vector<std::string> names;
        for (const PlayedFrom& p : kPlayedFrom)
            names.push_back(p.level);
        return names;
    }();
    return levels;
}

std::string MiniGameScene(const std::string& level) {
    for (const PlayedFrom& p : kPlayedFrom)
        if (level == p.level) return p.scene;
    return "";
}

Canvas MiniGameBackdrop(const std::string& level, uint64_t sceneSeed) {
    const AdventureScene* scene = FindAdventureScene(MiniGameScene(level));
    return scene != nullptr ? AdventureBackground(*scene, sceneSeed) : Canvas(kScreenW, kScreenH);
}

mkscene::Scene MakeMiniGameScene(const std::string& level, uint64_t seed, const Canvas& painting) {
    if (level == "slider") return SliderScene(painting, seed);
    if (level == "pairs") return PairsScene(painting, seed);
    if (level == "jigsaw") return JigsawScene(painting, seed);
    if (level == "spotdiff") return SpotDiffScene(painting, seed);
    if (level == "memory") return MemoryScene(painting, seed);
    if (level == "tiles") return TilesScene(painting, seed);
    return {};
}

void AddMiniGameJobs(std::vector<ContentJob>& jobs, const SeedOf& seedOf) {
    for (const std::string& level : MiniGameLevels())
        if (level != "matchthree") jobs.push_back(SceneJob(level, seedOf));

    jobs.push_back(ImageJob("find/matchthree/board.png",
                            [s = seedOf("minigame-matchthree"), backdrop = BackdropSeed("matchthree", seedOf)] {
                                return MatchBoard(MiniGameBackdrop("matchthree", backdrop), s);
                            }));
    for (int i = 0; i < kMatchPieceKinds; ++i)
        jobs.push_back(
            ImageJob("find/matchthree/piece" + std::to_string(i + 1) + ".png",
                     [i, s = seedOf("matchpiece")] { return MatchPiece(i, s + static_cast<uint64_t>(i)); }));
    jobs.push_back(ImageJob("find/matchthree/progress.png", [] { return ProgressBar(150, 8); }));
    jobs.push_back(ImageJob("find/matchthree/wait.png", [] { return WaitVeil(kMatchOnW, kMatchOnH); }));
    jobs.push_back(ImageJob("find/matchthree/onmask.png",
                            [] { return PlaqueHitMask(kMatchOnW, kMatchOnWindowH, kMatchOnH); }));

    for (const char* mark : {"circle", "cross"}) {
        const bool circle = mark[1] == 'i';
        jobs.push_back(
            ImageJob(std::string("diff/") + mark + ".png", [circle] { return MarkStrip(circle); }));
        jobs.push_back(TextJob(std::string("diff/") + mark + ".xml",
                               StripXml(mark, std::string(mark) + ".png", kMarkSize, kMarkSize, kMarkFrames,
                                        circle ? kCircleFrameMs : kCrossFrameMs)));
    }

    const uint64_t locks = seedOf("minigame-memory");
    for (int n = 1; n <= kMemoryKeys; ++n) {
        const std::string stem = std::string(kUnlockAnimation) + std::to_string(n);
        const std::string image = stem.substr(stem.rfind('/') + 1) + ".png";
        jobs.push_back(
            ImageJob(stem + ".png", [n, locks] { return UnlockStrip(n, locks); }));
        jobs.push_back(TextJob(stem + ".xml", StripXml("unlock" + std::to_string(n), image, kLockW, kLockH,
                                                       kUnlockFrames, kUnlockFrameMs)));
    }
}

} // namespace mkcontent
