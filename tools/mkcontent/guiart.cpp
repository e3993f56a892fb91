#include "tools/mkcontent/guiart.h"

#include "tools/mkcontent/adventurescenes.h"
#include "tools/mkcontent/cursorart.h"
#include "tools/mkcontent/minigameart.h"
#include "tools/mkcontent/objectart.h"
#include "tools/mkcontent/objectpainter.h"
#include "tools/mkcontent/synth.h"
#include "tools/mkcontent/uiart.h"
#include "tools/mkscene/scenewriter.h"

#include <iterator>

namespace mkcontent {

namespace {

constexpr int kMargin = ObjectPainter::kMargin;
using L = GuiLayout;

const Rgb kBrass = Hex(0xC9A24A);
const Rgb kWalnut = Hex(0x5C3A21);
const Rgb kWalnutLit = Hex(0x7A4E2B);
const Rgb kWell = Hex(0x2A1A10);
const Rgb kSlate = Hex(0x1C2630);

// Paints in canvas pixels: the painter's design box starts at the margin,
// so every coordinate is shifted back by it.
class PanelPainter {
public:
    PanelPainter(int width, int height, uint64_t seed)
        : p_(width, height, width - 2.0 * kMargin, height - 2.0 * kMargin, 1.0, 0.0, seed) {}
    void part(const Material& m, double x0, double y0, double x1, double y1, double r) {
        p_.part(m, RoundRect(x0 - kMargin, y0 - kMargin, x1 - kMargin, y1 - kMargin, r));
    }
    void disc(const Material& m, double cx, double cy, double r) {
        p_.part(m, Ellipse(cx - kMargin, cy - kMargin, r, r));
    }
    void paint(Rgb c, float alpha, double x0, double y0, double x1, double y1, double r) {
        p_.paint(c, alpha, RoundRect(x0 - kMargin, y0 - kMargin, x1 - kMargin, y1 - kMargin, r));
    }
    Canvas finish() { return p_.finish(); }

private:
    ObjectPainter p_;
};

// A walnut block with a brass inlay line, running off the canvas's bottom.
void Wing(PanelPainter& p, double x0, double y0, double x1, double bottom) {
    p.part({kWalnut, 0.2f, 12, 8, 0.14f}, x0, y0, x1, bottom + 30, 18);
    p.part({kBrass, 0.45f, 20, 2, 0.04f}, x0 + 8, y0 + 8, x1 - 8, bottom + 30, 12);
    p.part({kWalnut, 0.2f, 12, 6, 0.14f}, x0 + 13, y0 + 13, x1 - 13, bottom + 30, 9);
}

static_assert(std::size(kCharms) == L::kHudSlots, "one charm for each of the HUD's slots");

// The HUD places a charm's picture by its top-left corner at the slot's
// icon box, so the picture is exactly that box with the charm, turned and
// with its margin, shrunk until it fits and centred in it.
Canvas DrawHudIcon(const ObjectKind& kind) {
    constexpr double kAngle = 0.2;
    double size = L::kHudIcon;
    Canvas art = DrawObject(kind, size, kAngle, kCharmLook);
    while ((art.width() > L::kHudIcon || art.height() > L::kHudIcon) && size > 8) {
        size -= 1;
        art = DrawObject(kind, size, kAngle, kCharmLook);
    }
    Canvas icon(L::kHudIcon, L::kHudIcon);
    icon.over(art, (L::kHudIcon - art.width()) / 2, (L::kHudIcon - art.height()) / 2);
    return icon;
}

} // namespace

Canvas DrawConsole(uint64_t seed) {
    const int w = 1024, h = L::kConsoleHeight;
    PanelPainter p(w, h, seed);
    // Left wing under the menu and journal plaques, right wing holding the
    // hint button's seat; the middle stays open for the slate or the strip.
    const double leftTop = L::kMenuButtonY - L::kConsoleTop - 22;
    Wing(p, -20, leftTop, L::kStripLeft + 22, h);
    const double seatX = L::kHintX, seatY = L::kHintY - L::kConsoleTop;
    Wing(p, L::kStripLeft + L::kStripWidth - 10, seatY - 84, w + 20, h);
    p.disc({kWalnutLit, 0.2f, 12, 6, 0.12f}, seatX, seatY, 62);
    p.disc({kBrass, 0.5f, 22, 3, 0.04f}, seatX, seatY, 58);
    p.disc({kWell, 0.1f, 8, 5, 0.08f}, seatX, seatY, 55);
    for (int y : {L::kMenuButtonY, L::kJournalButtonY}) {
        const double top = y - L::kConsoleTop;
        p.paint({0.08f, 0.05f, 0.03f}, 0.7f, L::kButtonX - 3, top - 3, L::kButtonX + L::kButtonWidth + 3,
                top + L::kButtonHeight + 3, 12);
    }
    return p.finish();
}

Canvas DrawListSlate(uint64_t seed) {
    const int w = L::kStripWidth, h = L::kStripHeight;
    PanelPainter p(w, h, seed);
    Wing(p, 0, 0, w, h);
    // The words are written white: the slate under them is dark.
    const double left = L::kWordsLeft - L::kStripLeft - 12, right = L::kWordsRight - L::kStripLeft + 12;
    const double top = L::kWordsTop - (768 - h) - 10;
    p.part({kSlate, 0.08f, 8, 4, 0.12f}, left, top, right, h + 20, 10);
    // A brass plate with two studs on the rail above the list.
    p.part({kBrass, 0.5f, 22, 2, 0.04f}, w / 2.0 - 90, 16, w / 2.0 + 90, 34, 6);
    for (double x : {w / 2.0 - 80, w / 2.0 + 80})
        p.disc({Hex(0x8A6A2A), 0.6f, 30, 2, 0.02f}, x, 25, 4);
    return p.finish();
}

Canvas DrawInventoryDrawer(uint64_t seed) {
    const int w = L::kStripWidth, h = L::kStripHeight;
    PanelPainter p(w, h, seed);
    Wing(p, 0, 0, w, h);
    // The pull handle shows on the rail while the drawer is lowered.
    p.part({kBrass, 0.6f, 26, 4, 0.03f}, w / 2.0 - 60, 24, w / 2.0 + 60, 36, 6);
    const double wellY = L::kSlotY - (768 - h);
    for (int i = 0; i < L::kSlotCount; ++i) {
        const double cx = L::kSlotX - L::kStripLeft + i * L::kSlotStep;
        p.part({kWell, 0.1f, 8, 5, 0.08f}, cx - 27, wellY - 27, cx + 27, wellY + 27, 8);
    }
    return p.finish();
}

Canvas DrawCollectionPanel(uint64_t seed) {
    const int w = L::kHudWidth, h = L::kHudHeight;
    PanelPainter p(w, h, seed);
    // Hangs from the screen's top edge: square above, rounded below.
    p.part({kWalnut, 0.2f, 12, 8, 0.14f}, 0, -30, w, h, 18);
    p.part({kBrass, 0.45f, 20, 2, 0.04f}, 8, -30, w - 8, h - 8, 12);
    p.part({kSlate, 0.08f, 8, 4, 0.12f}, 13, -30, w - 13, h - 13, 9);
    for (int i = 0; i < L::kHudSlots; ++i) {
        const double cx = L::kHudSlotX + i * L::kHudSlotStep;
        p.part({kWell, 0.1f, 8, 5, 0.08f}, cx - 27, L::kHudSlotY - 27, cx + 27, L::kHudSlotY + 27, 8);
    }
    Canvas panel = p.finish();
    // Each empty well shows a faint colourless print of its charm, just
    // where the charm's picture covers it once found.
    for (int i = 0; i < L::kHudSlots; ++i)
        if (const ObjectKind* kind = FindObjectKind(kCharms[i].kind)) {
            const Canvas icon = DrawHudIcon(*kind);
            const int left = L::kHudSlotX + i * L::kHudSlotStep - L::kHudIcon / 2,
                      top = L::kHudSlotY - L::kHudIcon / 2;
            panel.fill(
                icon.alphaMask(), left, top,
                [&](int x, int y) {
                    const Rgb c = icon.colourAt(x - left, y - top);
                    return Scale(Hex(0xE8DCC0), 0.3f * c.r + 0.59f * c.g + 0.11f * c.b);
                },
                0.3f);
        }
    return panel;
}

namespace {

// Where the strand is hooked at screen column x: just under the top rim of
// the console piece below it (left wing, slate or drawer, right wing).
double LightsHookY(double x) {
    const double leftWing = L::kMenuButtonY - 22, strip = 768 - L::kStripHeight,
                 rightWing = L::kHintY - 84;
    // On the left wing's rim itself: the menu plaque lies just below.
    if (x < L::kStripLeft + 22) return leftWing - 2;
    if (x < L::kStripLeft + L::kStripWidth - 10) return strip + 3;
    return rightWing + 3;
}

} // namespace

Canvas DrawFairyLights(uint64_t seed) {
    constexpr int kSpan = 64;
    constexpr double kSag = 8;
    constexpr int kBulbsPerSpan = 3;
    const Rgb kWire = Hex(0x1F3320);
    const Rgb kColours[] = {Hex(0xFF4A3A), Hex(0xFFC23A), Hex(0x5AE05A), Hex(0x4AA8FF), Hex(0xFF70C8)};
    const int w = 1024, h = L::kLightsHeight, frames = L::kLightsFrames;
    Random r(seed);
    struct Bulb {
        double x, y;
        Rgb colour;
        float phase;
    };
    std::vector<Bulb> bulbs;
    Canvas wire(w, h);
    for (int x0 = -kSpan / 2; x0 < w; x0 += kSpan) {
        const double x1 = x0 + kSpan;
        const double y0 = LightsHookY(std::max(0, x0)) - L::kLightsTop,
                     y1 = LightsHookY(std::min<double>(w - 1, x1)) - L::kLightsTop;
        // A slack wire between two hooks: a straight line sagging in a parabola.
        const auto at = [&](double t) { return y0 + (y1 - y0) * t + 4 * kSag * t * (1 - t); };
        for (double t = 0; t <= 1; t += 0.005)
            wire.dab(static_cast<float>(x0 + kSpan * t), static_cast<float>(at(t)), 1.3f, 1.3f, 0, kWire, 0.9f);
        for (int b = 1; b <= kBulbsPerSpan; ++b) {
            const double t = static_cast<double>(b) / (kBulbsPerSpan + 1);
            const double x = x0 + kSpan * t;
            if (x < 6 || x > w - 6) continue;
            const size_t n = bulbs.size();
            bulbs.push_back({x, at(t) + 7, kColours[n % std::size(kColours)],
                             static_cast<float>(r.unit())});
        }
    }
    constexpr int kGlow = 32;
    const Mask glow = DrawGlowSprite(kGlow).alphaMask();
    Canvas strip(w, h * frames);
    for (int f = 0; f < frames; ++f) {
        Canvas frame(w, h);
        frame.over(wire, 0, 0);
        for (const Bulb& b : bulbs) {
            // Each bulb swells and fades once a cycle, at its own moment, so
            // the loop has no seam.
            const float turn = static_cast<float>(f) / static_cast<float>(frames) + b.phase;
            const float lit = 0.5f + 0.5f * std::cos(6.2831853f * turn);
            const auto colour = [&](int, int) { return b.colour; };
            frame.fill(glow, static_cast<int>(b.x) - kGlow / 2, static_cast<int>(b.y) - kGlow / 2 + 1, colour,
                       0.1f + 0.8f * lit);
            const float bx = static_cast<float>(b.x), by = static_cast<float>(b.y);
            frame.dab(bx, by - 5.5f, 2.6f, 2.2f, 0, Hex(0x2A2A22), 1);
            frame.dab(bx, by, 4.2f, 5.6f, 0, Mix(Scale(b.colour, 0.4f), b.colour, lit), 1);
            frame.dab(bx - 1.2f, by - 2, 1.4f, 2.0f, 0, Mix(b.colour, Rgb{1, 1, 1}, 0.8f), 0.25f + 0.7f * lit);
        }
        strip.over(frame, 0, f * h);
    }
    return strip;
}

std::vector<ContentJob> HiddenGuiJobs(const std::function<uint64_t(const std::string&)>& seedOf) {
    std::vector<ContentJob> jobs;
    jobs.push_back(ImageJob("gui/guiBg.png", [s = seedOf("guiconsole")] { return DrawConsole(s); }));
    jobs.push_back(ImageJob("gui/panel.png", [s = seedOf("guipanel")] { return DrawListSlate(s); }));
    jobs.push_back(ImageJob("gui/panel_inv.png", [s = seedOf("guiinv")] { return DrawInventoryDrawer(s); }));
    const uint64_t button = seedOf("guibutton");
    const std::pair<const char*, ControlState> looks[] = {
        {"", ControlState::Normal}, {"_pressed", ControlState::Pressed}, {"_over", ControlState::Rollover}};
    for (const auto& [suffix, state] : looks)
        jobs.push_back(ImageJob(std::string("gui/button") + suffix + ".png", [look = state, button] {
            return DrawPlaqueButton(L::kButtonWidth, L::kButtonHeight, look, button);
        }));
    jobs.push_back(ImageJob("gui/hintDialogue.png",
                            [s = seedOf("hintdialogue")] { return DrawParchmentPanel(520, 150, s); }));
    jobs.push_back(ImageJob("gui/tutorialDialogue.png",
                            [s = seedOf("tutorialdialogue")] {
                                return DrawParchmentPanel(L::kTutorialSheetWidth, L::kTutorialSheetHeight, s);
                            }));
    // Stretched by the game to the width of the name it is under.
    jobs.push_back(
        ImageJob("rollOver/background.png", [s = seedOf("rollover")] { return DrawGlassPanel(180, 40, s); }));

    // The panel's fairy lights, an animated texture shown while the player
    // has them on.
    jobs.push_back(ImageJob("gui/lights.png", [s = seedOf("guilights")] { return DrawFairyLights(s); }));
    jobs.push_back(TextJob("gui/lights.xml", StripXml("lights", "lights.png", 1024, L::kLightsHeight,
                                                      L::kLightsFrames, L::kLightsFrameMs, true, true)));

    jobs.push_back(ImageJob("gui2/gui2Bg.png", [s = seedOf("hud")] { return DrawCollectionPanel(s); }));
    jobs.push_back(ImageJob("gui2/spark.png", [] { return DrawGlowSprite(32); }));
    for (int i = 0; i < L::kHudSlots; ++i) {
        const ObjectKind* kind = FindObjectKind(kCharms[i].kind);
        const std::string item = "item" + std::to_string(i + 1);
        if (kind != nullptr)
            jobs.push_back(ImageJob("gui2/" + item + ".png", [kind] { return DrawHudIcon(*kind); }));
        // A slot that reaches its target plays the sound named after it.
        jobs.push_back({"audio/sfx/" + item + ".ogg",
                        [s = seedOf("sfx-" + item), serial = static_cast<uint32_t>(seedOf("serial-" + item))](
                            const std::filesystem::path& file, std::string& error) {
                            return WriteOggVorbis(SynthEffect("correct", s), serial, file.string(), error);
                        }});
    }
    return jobs;
}

} // namespace mkcontent
