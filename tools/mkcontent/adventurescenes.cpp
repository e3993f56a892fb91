#include "tools/mkcontent/adventurescenes.h"

#include "tools/mkcontent/guiart.h"
#include "tools/mkcontent/objectart.h"
#include "tools/mkcontent/objectpainter.h"
#include "tools/mkcontent/sceneart.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <optional>
#include <utility>

namespace mkcontent {

namespace {

// Kinds the story follows through the journal (a task is struck when an
// object whose name ends in the kind is found): they appear only where the
// story puts them.
const std::vector<std::string> kStoryKinds = {"hammer", "key", "lantern", "coin", "clover_locket"};

constexpr double kPi = 3.14159265358979;

// Charms are small but findable; the listed locket is a little larger.
constexpr double kCharmSize = 40;
constexpr double kLocketSize = 54;
// Room kept between an extra and what lies near it.
constexpr int kClearance = 3;

bool IsCharmKind(const std::string& kind) {
    return std::any_of(std::begin(kCharms), std::end(kCharms),
                       [&](const Charm& c) { return kind == c.kind; });
}

// The story's kinds and the charms: no look-alike of them is painted in.
std::vector<std::string> UniqueKinds() {
    std::vector<std::string> kinds = kStoryKinds;
    for (const Charm& c : kCharms) kinds.push_back(c.kind);
    return kinds;
}

bool Listed(const std::vector<std::string>& list, const std::string& word) {
    return std::find(list.begin(), list.end(), word) != list.end();
}

mkscene::Layer SpriteLayer(const std::string& name, const Canvas& c, int centreX, int centreY) {
    return {name, centreX - c.width() / 2, centreY - c.height() / 2, c.width(), c.height(), c.toRgba8()};
}

// The room around a close-up has a short list of its own, so the player has
// something to do there before the chest is opened.
constexpr int kRoomObjects = 8;

// The scene's hidden kinds, count of them: those it must hold, then others
// from the seed, never a story kind the scene does not ask for.
std::vector<std::string> PickKinds(const AdventureScene& spec, Random r, int count) {
    std::vector<std::string> kinds = spec.kinds;
    std::vector<std::string> free;
    for (const ObjectKind& kind : ObjectKinds())
        if (!Listed(kinds, kind.name) && !Listed(kStoryKinds, kind.name) && !IsCharmKind(kind.name) &&
            kind.name != spec.item)
            free.push_back(kind.name);
    while (static_cast<int>(kinds.size()) < count && !free.empty()) {
        const int k = r.range(0, static_cast<int>(free.size()) - 1);
        kinds.push_back(free[k]);
        free.erase(free.begin() + k);
    }
    return kinds;
}

// Extras keep clear of every layer the scene shows (backgrounds aside).
void AvoidLayers(ObjectSeater& seater, const std::vector<mkscene::Layer>& layers) {
    for (const mkscene::Layer& l : layers)
        if (l.name.find("Background") == std::string::npos)
            seater.Avoid(l.x - kClearance, l.y - kClearance, l.x + l.width + kClearance,
                         l.y + l.height + kClearance);
}

// Seats an extra where its kind can be, its front art just above it; its
// picture is painted from look when given.
void AddExtra(std::vector<mkscene::Layer>& layers, ObjectSeater& seater, const std::string& name,
              const std::string& kind, Random& r, double size = 0,
              std::optional<uint64_t> look = std::nullopt) {
    ObjectSeater::Seated seated = seater.Seat(name, kind, r, r, size, look);
    if (seated.object.name.empty()) return;
    AvoidLayers(seater, {seated.object});
    layers.push_back(std::move(seated.object));
    if (seated.front) layers.push_back(std::move(*seated.front));
}

// The HUD's three charms, each where nothing else lies.
void AddCharms(std::vector<mkscene::Layer>& layers, ObjectSeater& seater, const std::string& prefix,
               Random& r) {
    for (const Charm& charm : kCharms)
        AddExtra(layers, seater, prefix + charm.layer, charm.kind, r, kCharmSize, kCharmLook);
}

// The gate painted into the wall, cut out along its arch from a painting.
Canvas Cutout(const Canvas& painting, const Gateway& g) {
    Canvas part(g.width, g.height);
    part.fill(GatewayMask(g), 0, 0, [&](int x, int y) { return painting.colourAt(g.left + x, g.top + y); });
    return part;
}

mkscene::Layer GateLayer(const std::string& name, const Canvas& part, const Gateway& g) {
    return {name, g.left, g.top, g.width, g.height, part.toRgba8()};
}

// A chain wound across the shut gate's middle, a padlock hanging from it.
Canvas ChainAndPadlock(uint64_t seed) {
    const auto [w, h] = ObjectPainter::SpriteSize(130, 96, 1.0, 0.0);
    ObjectPainter p(w, h, 130, 96, 1.0, 0.0, seed);
    const Material steel{Hex(0x9EA2A6), 0.7f, 40, 2, 0.02f};
    for (int link = 0; link < 9; ++link)
        p.ring(steel, 9 + link * 14, 14 + 3 * std::sin(link * kPi / 8), 9, link % 2 ? 2.5 : 6, 3.5);
    p.ring({Hex(0xB0B4B8), 0.7f, 40, 3, 0.02f}, 65, 40, 14, 17, 6);
    p.part({Hex(0xD4A840), 0.6f, 30, 5, 0.04f}, RoundRect(43, 44, 87, 92, 8));
    p.paint(Hex(0x2A1A0A), 0.9f, Ellipse(65, 62, 5, 5) + Polygon({{62, 64}, {68, 64}, {70, 80}, {60, 80}}));
    return p.finish();
}

// The shut gate as the wall shows it, chained and padlocked: it covers the
// whole opening, so the way out takes no click until the lock is opened.
mkscene::Layer LockedGate(const std::string& name, const Canvas& painting, const Gateway& g, uint64_t seed) {
    Canvas gate = Cutout(painting, g);
    const Canvas lock = ChainAndPadlock(seed);
    gate.over(lock, (g.width - lock.width()) / 2, g.height / 2 - 22);
    return GateLayer(name, gate, g);
}

// Ivy grown round the arch, over its top and down its sides.
mkscene::Layer Ivy(const std::string& name, const Gateway& g, uint64_t seed) {
    constexpr int kReach = 32;
    Canvas ivy(g.width + 2 * kReach, g.height + kReach);
    Random r(seed);
    const float cx = ivy.width() / 2.0f, cy = kReach + g.width / 2.0f, radius = g.width / 2.0f + 12;
    for (int i = 0; i < 320; ++i) {
        // Along the arch's rim: a half circle over the top, then the sides.
        const float t = static_cast<float>(r.uniform(-0.35, 1.35));
        float x, y;
        if (t < 0 || t > 1) {
            x = cx + (t < 0 ? -1.0f : 1.0f) * radius + static_cast<float>(r.uniform(-12, 12));
            y = static_cast<float>(r.uniform(cy, cy + g.height * 0.4));
        } else {
            const float a = static_cast<float>(kPi) * (1 + t);
            x = cx + std::cos(a) * radius + static_cast<float>(r.uniform(-12, 12));
            y = cy + std::sin(a) * radius + static_cast<float>(r.uniform(-12, 12));
        }
        const Rgb leaf = Scale(Hex(0x3E7A34), 0.55f + 0.6f * static_cast<float>(r.unit()));
        ivy.dab(x, y, static_cast<float>(r.uniform(9, 16)), static_cast<float>(r.uniform(4, 7)),
                static_cast<float>(r.uniform(0, 2 * kPi)), leaf, 0.95f);
    }
    return {name, g.left - kReach, g.top - kReach, ivy.width(), ivy.height(), ivy.toRgba8()};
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

// The tutorial's pointing arrow, gold on a warm glow, turned by angle
// (0 points straight down).
Canvas TutorialArrow(double angle, uint64_t seed) {
    constexpr double kDesignW = 70, kDesignH = 110;
    constexpr int kGlow = 14;
    const auto [w, h] = ObjectPainter::SpriteSize(kDesignW, kDesignH, 1.0, angle);
    ObjectPainter p(w, h, kDesignW, kDesignH, 1.0, angle, seed);
    p.part({Hex(0xF2C94C), 0.6f, 24, 5, 0.04f},
           Polygon({{24, 0}, {46, 0}, {46, 62}, {70, 62}, {35, 110}, {0, 62}, {24, 62}}));
    const Canvas arrow = p.finish(Hex(0x5A3A10));
    Canvas out(w + 2 * kGlow, h + 2 * kGlow);
    out.fill(
        Blurred(Dilated(arrow.alphaMask(), 6), 5, 2), kGlow, kGlow, [](int, int) { return Hex(0xFFE9A8); },
        0.7f);
    out.over(arrow, kGlow, kGlow);
    return out;
}

// The tutorial's arrow to the hint button: at the spot nearest the button
// where the whole arrow lies above the panel, clear of the foreground art and
// of the sheet the step's text shows in, turned to point at the button.
mkscene::Layer HintArrow(const std::string& name, const mkscene::Layer& foreground, uint64_t seed) {
    using L = GuiLayout;
    // The arrow's paint lies within this distance of its middle, however turned.
    constexpr int kReach = 68;
    const auto clear = [](int x, int y, int left, int top, int right, int bottom) {
        return x + kReach <= left || x - kReach >= right || y + kReach <= top || y - kReach >= bottom;
    };
    int bestX = L::kHintX, bestY = kReach;
    long bestD = std::numeric_limits<long>::max();
    for (int y = kReach; y + kReach <= L::kConsoleTop; y += 4)
        for (int x = kReach; x + kReach <= 1024; x += 4) {
            if (!clear(x, y, foreground.x, foreground.y, foreground.x + foreground.width,
                       foreground.y + foreground.height) ||
                !clear(x, y, L::kTutorialSheetX, L::kTutorialSheetY, L::kTutorialSheetX + L::kTutorialSheetWidth,
                       L::kTutorialSheetY + L::kTutorialSheetHeight))
                continue;
            const long dx = L::kHintX - x, dy = L::kHintY - y, d = dx * dx + dy * dy;
            if (d < bestD) bestD = d, bestX = x, bestY = y;
        }
    const double angle = -std::atan2(double(L::kHintX - bestX), double(L::kHintY - bestY));
    return SpriteLayer(name, TutorialArrow(angle, seed), bestX, bestY);
}

} // namespace

const std::vector<AdventureScene>& AdventureScenes() {
    static const std::vector<AdventureScene> scenes = {
        {"street", false, 16, {"hammer"}, "", "", false, false, false, true, false},
        {"parlour", false, 15, {}, "key", "NAVE-garden_gate", false, true, true, false, true},
        // Fifteen hidden objects and the clover locket: the list shows all
        // sixteen, so the coin (a journal task) is always among them.
        {"garden", true, 15, {}, "", "", true, false, false, false, false},
        {"attic", false, 22, {}, "lantern", "", false, false, false, false, false},
    };
    return scenes;
}

namespace {

// The request of a scene's main painting. A scene with a close-up is the
// room around it: the listed objects lie in the close-up, the room holds a
// short list of other kinds, the way in and the story's extras. kinds and
// roomKinds receive the listed kinds and the room's own.
SceneRequest MainRequest(const AdventureScene& spec, uint64_t seed, std::vector<std::string>& kinds,
                         std::vector<std::string>& roomKinds) {
    SceneRequest request;
    request.seed = seed;
    request.theme = spec.garden ? Theme::Garden : Theme::Room;
    kinds = PickKinds(spec, Random(seed).fork("kinds"), spec.objects + (spec.closeUp ? kRoomObjects : 0));
    const size_t listed = std::min(kinds.size(), static_cast<size_t>(spec.objects));
    roomKinds.assign(kinds.begin() + static_cast<std::ptrdiff_t>(listed), kinds.end());
    kinds.resize(listed);
    request.kinds = kinds;
    request.unique = UniqueKinds();
    request.objectCount = spec.closeUp ? 0 : spec.objects;
    if (spec.closeUp) request.kinds.clear();
    request.gateway = !spec.exit.empty() && !spec.garden;
    // The room's own objects are seated with the extras, clear of the chest
    // and the gate; no look-alike of them is painted in.
    request.unique.insert(request.unique.end(), roomKinds.begin(), roomKinds.end());
    return request;
}

} // namespace

Canvas AdventureBackground(const AdventureScene& spec, uint64_t seed) {
    std::vector<std::string> kinds, roomKinds;
    return SceneBackground(MainRequest(spec, seed, kinds, roomKinds));
}

const AdventureScene* FindAdventureScene(const std::string& name) {
    const std::vector<AdventureScene>& scenes = AdventureScenes();
    const auto at = std::find_if(scenes.begin(), scenes.end(), [&](const AdventureScene& s) { return s.name == name; });
    return at != scenes.end() ? &*at : nullptr;
}

mkscene::Scene MakeAdventureScene(const AdventureScene& spec, uint64_t seed) {
    std::vector<std::string> kinds, roomKinds;
    const SceneRequest request = MainRequest(spec, seed, kinds, roomKinds);
    Ground ground;
    mkscene::Scene scene = MakeHiddenObjectScene(request, &ground);
    const std::string firstAct = spec.twoActs ? kFirstAct : "";
    const std::string secondAct = spec.twoActs ? kSecondAct : "";
    Random r = Random(seed).fork("extras");
    // The way out in the wall: open, it is the way on; in a second act the
    // shut gate, padlocked, covers it until the lock is opened. The chain
    // hangs there from the first act on, the same in both.
    std::vector<mkscene::Layer> gate;
    if (ground.gateway) {
        gate.push_back(
            GateLayer(secondAct + spec.exit, Cutout(ground.openGateway, *ground.gateway), *ground.gateway));
        if (spec.twoActs) {
            const uint64_t lockSeed = r.next();
            gate.push_back(
                LockedGate(firstAct + kChainedGateLayer, ground.background, *ground.gateway, lockSeed));
            gate.push_back(LockedGate(secondAct + kLockLayer, ground.background, *ground.gateway, lockSeed));
            gate.push_back(Ivy(kIvyLayer, *ground.gateway, r.next()));
        }
    }
    ObjectSeater seater(std::move(ground.background), std::move(ground.surfaces));

    // Extras go below the foreground art, so it may half cover them too.
    mkscene::Layer foreground = scene.layers.back();
    scene.layers.pop_back();
    // Extras keep clear of everything the room shows, the foreground art too.
    AvoidLayers(seater, scene.layers);
    AvoidLayers(seater, {foreground});

    if (!spec.item.empty() && !spec.closeUp && FindObjectKind(spec.item) != nullptr)
        AddExtra(scene.layers, seater, "INV-" + spec.item, spec.item, r);
    const size_t fixedFrom = scene.layers.size();
    if (spec.closeUp) {
        // The chest stays in the room as art once its close-up is done; the
        // entrance over it is live in the first act. In the second act an
        // entrance to the emptied close-up stands in: it never shows, and
        // marks the room as a scene without a list of its own, so the act
        // waits for the player to leave by the gate.
        const Canvas chest = Chest(r.next());
        scene.layers.push_back(SpriteLayer("Chest_art", chest, 700, 520));
        scene.layers.push_back(SpriteLayer(firstAct + "SUBH1-chest", chest, 700, 520));
        // The room has a list of its own, and a hidden-object entrance takes
        // no click from a scene with a list: a plain entrance over it opens
        // the close-up, the one below marks the close-up's list.
        scene.layers.push_back(SpriteLayer(firstAct + "SUB1-chest", chest, 700, 520));
        if (spec.twoActs) scene.layers.push_back(SpriteLayer(secondAct + "SUBH1-chest", chest, 700, 520));
    }
    scene.layers.insert(scene.layers.end(), gate.begin(), gate.end());
    std::vector<mkscene::Layer> tutorial;
    if (spec.tutorial) {
        // Shown one at a time: the first points at the item list, the second
        // at the hint button in the bottom right corner.
        tutorial.push_back(SpriteLayer("TUTS-PCK-list", TutorialArrow(0.0, r.next()), 512, 560));
        tutorial.push_back(HintArrow("TUTE-hint-button", foreground, r.next()));
    }
    AvoidLayers(seater, {scene.layers.begin() + static_cast<std::ptrdiff_t>(fixedFrom), scene.layers.end()});
    AvoidLayers(seater, tutorial);
    if (spec.locket) AddExtra(scene.layers, seater, kLocketLayer, "clover_locket", r, kLocketSize);
    // The charms lie in the room, in every act: a close-up closes as its
    // list is done, and a charm left in it could never be taken.
    AddCharms(scene.layers, seater, "", r);
    // The room's list belongs to the first act, as the close-up's does;
    // seated after the small charms, which must lie clear of the panel.
    for (const std::string& kind : roomKinds) {
        const size_t at = scene.layers.size();
        AddExtra(scene.layers, seater, "PCK-" + kind, kind, r);
        // The act goes on the object; its front is plain art, in every act.
        if (at < scene.layers.size()) scene.layers[at].name = firstAct + scene.layers[at].name;
    }
    scene.layers.push_back(foreground);
    scene.layers.insert(scene.layers.end(), tutorial.begin(), tutorial.end());

    // The main scene shows its list only when it has a way back ("SUBH0"):
    // an unseen mark stands for it, in the act of the room's list.
    scene.layers.push_back(SpriteLayer((spec.closeUp ? firstAct : "") + "SUBH0", Canvas(4, 4), 2, 2));
    if (!spec.closeUp) return scene;

    // The close-up fills the screen: the inside of the chest, with the listed
    // objects and the carried item, and a button back to the room.
    SceneRequest inside;
    inside.seed = Random(seed).fork("close-up").next();
    inside.theme = Theme::Chest;
    inside.kinds = kinds;
    inside.unique = request.unique;
    inside.objectCount = spec.objects;
    Ground insideGround;
    mkscene::Scene closeUp = MakeHiddenObjectScene(inside, &insideGround);
    closeUp.layers.pop_back(); // no plant grows in a chest
    ObjectSeater chestSeater(std::move(insideGround.background), std::move(insideGround.surfaces));
    AvoidLayers(chestSeater, closeUp.layers);
    for (mkscene::Layer& layer : closeUp.layers)
        if (layer.name.rfind("PCK-", 0) == 0) layer.name = firstAct + layer.name;
    if (!spec.item.empty() && FindObjectKind(spec.item) != nullptr)
        AddExtra(closeUp.layers, chestSeater, firstAct + "INV-" + spec.item, spec.item, r);
    // The button back is the close-up's last layer.
    closeUp.layers.push_back(SpriteLayer("SUB0-back", BackButton(r.next()), 972, 48));
    scene.layers.insert(scene.layers.end(), closeUp.layers.begin(), closeUp.layers.end());
    return scene;
}

} // namespace mkcontent
