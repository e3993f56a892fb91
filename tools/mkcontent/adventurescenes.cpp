#include "tools/mkcontent/adventurescenes.h"

#include "tools/mkcontent/objectart.h"
#include "tools/mkcontent/objectpainter.h"
#include "tools/mkcontent/sceneart.h"
#include "tools/mkcontent/uiart.h"

#include <algorithm>

namespace mkcontent {

namespace {

// The close-up's framed panel, centred above the item list.
constexpr int kCloseUpX = 212;
constexpr int kCloseUpY = 70;
constexpr int kCloseUpWidth = 600;
constexpr int kCloseUpHeight = 460;
constexpr int kCloseUpObjects = 5;

mkscene::Layer SpriteLayer(const std::string& name, const Canvas& c, int centreX, int centreY) {
    return {name, centreX - c.width() / 2, centreY - c.height() / 2, c.width(), c.height(), c.toRgba8()};
}

// Kinds not yet used in the scene, from the seed.
std::vector<std::string> FreshKinds(const mkscene::Scene& scene, Random& r, int count) {
    std::vector<std::string> free;
    for (const ObjectKind& kind : ObjectKinds()) {
        const bool used = std::any_of(scene.layers.begin(), scene.layers.end(), [&](const mkscene::Layer& l) {
            return l.name.size() >= kind.name.size() &&
                   l.name.compare(l.name.size() - kind.name.size(), kind.name.size(), kind.name) == 0;
        });
        if (!used) free.push_back(kind.name);
    }
    std::vector<std::string> picked;
    for (int i = 0; i < count && !free.empty(); ++i) {
        const int k = r.range(0, static_cast<int>(free.size()) - 1);
        picked.push_back(free[k]);
        free.erase(free.begin() + k);
    }
    return picked;
}

// A glowing archway the player clicks to walk on.
Canvas Passage(uint64_t seed) {
    ObjectPainter p(150, 210, 138, 198, 1.0, 0.0, seed);
    p.part({Hex(0x6B4A2E), 0.2f, 12, 6, 0.12f}, RoundRect(0, 0, 138, 198, 60));
    p.paint(Hex(0xFFE6A0), 0.75f, RoundRect(14, 14, 124, 198, 50));
    p.paint(Hex(0xFFF6D8), 0.6f, RoundRect(34, 40, 104, 198, 36));
    return p.finish();
}

// A small chest whose lid opens the close-up.
Canvas Chest(uint64_t seed) {
    ObjectPainter p(130, 100, 118, 88, 1.0, 0.0, seed);
    p.part({Hex(0x7A4A26), 0.2f, 12, 5, 0.14f}, RoundRect(0, 30, 118, 88, 6));
    p.part({Hex(0x8C5A30), 0.25f, 12, 6, 0.14f}, RoundRect(0, 0, 118, 36, 14));
    p.part({Hex(0xD8B050), 0.5f, 22, 2, 0.03f}, RoundRect(50, 26, 68, 50, 3));
    return p.finish();
}

// The close button of the close-up: the way back.
Canvas BackButton(uint64_t seed) {
    ObjectPainter p(56, 56, 44, 44, 1.0, 0.0, seed);
    p.part({Hex(0xD8B050), 0.5f, 22, 3, 0.03f}, Ellipse(22, 22, 22, 22));
    p.tube({Hex(0x8A2A22), 0.3f, 16, 2, 0.03f}, 6, {{12, 12}, {32, 32}});
    p.tube({Hex(0x8A2A22), 0.3f, 16, 2, 0.03f}, 6, {{32, 12}, {12, 32}});
    return p.finish();
}

} // namespace

const std::vector<AdventureScene>& AdventureScenes() {
    static const std::vector<AdventureScene> scenes = {
        {"workshop", false, 15, "", "", false, false, false},
        {"parlour", false, 20, "key", "NAVE-garden_gate", false, true, true},
        {"garden", true, 22, "", "", true, false, false},
        {"attic", false, 25, "lantern", "", true, false, false},
    };
    return scenes;
}

mkscene::Scene MakeAdventureScene(const AdventureScene& spec, uint64_t seed) {
    SceneRequest request;
    request.seed = seed;
    request.theme = spec.garden ? Theme::Garden : Theme::Room;
    request.objectCount = spec.objects;
    mkscene::Scene scene = MakeHiddenObjectScene(request);
    // Extras go below the foreground art, so it may half cover them too.
    mkscene::Layer foreground = scene.layers.back();
    scene.layers.pop_back();
    Random r = Random(seed).fork("extras");

    if (!spec.item.empty())
        if (const ObjectKind* kind = FindObjectKind(spec.item))
            scene.layers.push_back(SpriteLayer("INV-" + kind->name, DrawObject(*kind, 70, 0.4, r.next()),
                                               r.range(120, 300), r.range(420, 560)));
    if (!spec.exit.empty()) scene.layers.push_back(SpriteLayer(spec.exit, Passage(r.next()), 930, 330));
    if (spec.bonus)
        if (const ObjectKind* kind = FindObjectKind("coin"))
            scene.layers.push_back(SpriteLayer("BNSL-lucky_coin", DrawObject(*kind, 34, 0.0, r.next()),
                                               r.range(400, 700), r.range(120, 300)));
    if (spec.closeUp) scene.layers.push_back(SpriteLayer("SUBH1-chest", Chest(r.next()), 700, 520));
    scene.layers.push_back(foreground);

    if (spec.closeUp) {
        // The close-up is the next sub-scene: its own background, its own
        // objects, and the way back.
        Canvas inside = PaintBackground(Theme::Room, r.next());
        BrushStrokes(inside, r.next(), 7, 0.5f);
        // The inside of the chest seen close, in a carved frame.
        constexpr int kFrame = 22;
        Canvas view(kCloseUpWidth - 2 * kFrame, kCloseUpHeight - 2 * kFrame);
        view.over(inside, -(inside.width() - view.width()) / 2, -(inside.height() - view.height()) / 2);
        Canvas panel = DrawParchmentPanel(kCloseUpWidth, kCloseUpHeight, r.next());
        panel.over(view, kFrame, kFrame);
        scene.layers.push_back({"Background_chest", kCloseUpX, kCloseUpY, kCloseUpWidth, kCloseUpHeight,
                                panel.toRgba8()});
        int i = 0;
        for (const std::string& name : FreshKinds(scene, r, kCloseUpObjects)) {
            const ObjectKind* kind = FindObjectKind(name);
            const int cx = kCloseUpX + 90 + (i % 3) * 200 + r.range(-30, 30);
            const int cy = kCloseUpY + 120 + (i / 3) * 200 + r.range(-30, 30);
            scene.layers.push_back(SpriteLayer("PCK-" + kind->name, DrawObject(*kind, 80, r.uniform(-0.4, 0.4), r.next()),
                                               cx, cy));
            ++i;
        }
        scene.layers.push_back(
            SpriteLayer("SUBH0", BackButton(r.next()), kCloseUpX + kCloseUpWidth - 24, kCloseUpY + 24));
    }
    return scene;
}

} // namespace mkcontent
