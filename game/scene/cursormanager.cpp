/*
 * Draws the hidden-object scene's cursor as sprites in place of the platform pointer, and answers
 * too many misses in a short time with a jittering penalty cursor and a warning window. The
 * constructor loads two sprite lists, indexed by kind and by direction, and takes the decay
 * interval, threshold and cap from the casual setting. missRecord and missDecay move missCount up
 * and down; crazyWarningUpdate compares it with the threshold to enter or leave the penalty. draw
 * places the sprites at the pointer and paints them, and has nothing to do while kind is the
 * default.
 */
#include "game/scene/cursormanager.h"

#include "engine/platform/log.h"
#include "game/gamesettings.h"
#include "game/gamestrings.h"
#include "game/scene/otherobjects.h"
#include "game/settings.h"
#include "helix/hxcrendererqf.h"
#include "helix/hxctextqf.h"
#include "helix/hxcwindowqf.h"
#include "helix/hxgetters.h"
#include "helix/hxianimatedsprite.h"
#include "helix/hxianimatedtexture.h"
#include "helix/hxianimtask.h"
#include "helix/hxidrawspec.h"
#include "helix/hxienginefactory.h"
#include "helix/hximodalwindow.h"
#include "helix/hxiplatform.h"
#include "helix/hxiprefsdb.h"
#include "helix/hxirenderer.h"
#include "helix/hxistringtable.h"
#include "helix/hxitext.h"
#include "helix/hxitexture.h"
#include "helix/hxiwindow.h"
#include "helix/hxiwindowmanager.h"

#include <iterator>

namespace {

// In kind order; the collect and trick-or-treat cursors animate.
struct KindFile {
    const char* file;
    // Whether actionCursorsLoad starts the animation right after loading.
    bool plays;
};
// An entry's position becomes its index in kindCursors, which draw looks up with kind; one
// inserted in the middle shifts all that follow.
constexpr KindFile kKindFiles[] = {
    {"cursor/crazy.xml", false},     {"cursor/default.xml", false}, {"cursor/investigate.xml", false},
    {"cursor/collect.xml", true},    {"cursor/info.xml", false},    {"cursor/hold.xml", false},
    {"cursor/tricktreat.xml", true}, {"cursor/north.xml", false},
};
// In direction order.
constexpr const char* kDirectionFiles[] = {
    "cursor/north.xml",     "cursor/northEast.xml", "cursor/east.xml",
    "cursor/southEast.xml", "cursor/south.xml",     "cursor/southWest.xml",
    "cursor/west.xml",      "cursor/northWest.xml", "cursor/into.xml",
};

constexpr char kCasualModeKey[] = "casualMode";
constexpr int32_t kCasualOn = 1;
constexpr int32_t kCursorLayer = 0;

constexpr char kWarningName[] = "crazyWarning";
constexpr char kSceneName[] = "hiddenObjectGame";
constexpr char kWarningScript[] = "scripts/hintDialogue/hintDialogue.lua";
constexpr char kWarningTextWindow[] = "description";
constexpr char kWarningTextKey[] = "crazyCursor";
constexpr int32_t kScreenWidth = 1024;
constexpr int32_t kScreenHeight = 768;

constexpr float kFront = 1.0f;

// The direction arrow's scale, and the crazy cursor's offsets per count
// above the threshold.
constexpr hxKeyframe kPulseKeys[] = {{0, 1.0f}, {400, 0.9f}, {800, 1.0f}};
// With missCount 2 above the threshold, the x key at 50 ms moves the cursor by 20 and the y key at
// 200 ms by 40.
constexpr hxKeyframe kJitterXKeys[] = {{0, 0.0f}, {50, 10.0f}, {100, 0.0f}, {150, -10.0f}, {200, 0.0f}};
constexpr hxKeyframe kJitterYKeys[] = {{0, 0.0f}, {200, 20.0f}, {400, 0.0f}, {600, -20.0f}, {800, 0.0f}};

// Without a platform the time is 0, the value missDecay reads as no miss recorded, so nothing
// decays then.
uint32_t Now() {
    hxIPlatform* platform = hxPlatformGet();
    return platform != nullptr ? platform->timeGet() : 0;
}

void PointerShow(bool visible) {
    if (hxIPlatform* platform = hxPlatformGet()) platform->cursorVisibleSet(visible);
}

// A wrapper can be held with no engine window behind it, so both are tested.
bool Exists(const std::shared_ptr<hxCWindowQF>& window) {
    return window && window->engineWindowGet() != nullptr;
}

// Gives (0, 0) without a texture, so the half-size shift in cursorPlace vanishes.
hxPoint TextureSize(const std::shared_ptr<hxIAnimatedSprite>& sprite) {
    std::shared_ptr<hxITexture> texture = sprite ? sprite->textureGet() : nullptr;
    return texture ? hxPoint(texture->widthGet(), texture->heightGet()) : hxPoint(0, 0);
}

// Gives null both for an index outside the list and for a slot cursorLoad left empty, so callers
// test the result instead of the index. A negative i is rejected before the cast, which would turn
// it into a huge size_t.
std::shared_ptr<hxIAnimatedSprite> At(const std::vector<std::shared_ptr<hxIAnimatedSprite>>& list,
                                      int32_t i) {
    return i >= 0 && static_cast<size_t>(i) < list.size() ? list[static_cast<size_t>(i)] : nullptr;
}

// The warning window: under the top modal window, or, where the scene's
// grandparent that adopted it is the screen, under the screen.
std::shared_ptr<hxCWindowQF> WarningFind(hxIWindowManager& windows) {
    if (std::shared_ptr<hxIModalWindow> top = windows.topModalGet()) {
        std::shared_ptr<hxCWindowQF> warning = top->childGet(kWarningName);
        // A window of that name with no engine window behind it does not count; the search then
        // goes on to the screen.
        if (Exists(warning)) return warning;
    }
    std::shared_ptr<hxIScreen> screen = windows.screenGet();
    std::shared_ptr<hxCWindowQF> warning = screen ? screen->childGet(kWarningName) : nullptr;
    return Exists(warning) ? warning : nullptr;
}

} // namespace

// scene is set before the body runs because cursorLoad takes the animation clock from it. A null
// scene is accepted; the sprites are then given no clock here.
hxCCursorManager::hxCCursorManager(hxIWindow* scene)
    : pulseKeys(std::begin(kPulseKeys), std::end(kPulseKeys)),
      jitterX(std::begin(kJitterXKeys), std::end(kJitterXKeys)),
      jitterY(std::begin(kJitterYKeys), std::end(kJitterYKeys)), scene(scene) {
    actionCursorsLoad();
    navigationCursorsLoad();
    difficultyRead();
}

// A cursor other than the default has hidden the platform pointer; without this it would stay
// hidden after the scene is gone.
hxCCursorManager::~hxCCursorManager() {
    PointerShow(true);
}

// A missing settings object or preference database gives the expert values, as does any stored
// value other than 1 for the current user. cap is derived from threshold, so it has to be set
// after it.
void hxCCursorManager::difficultyRead() {
    TSettings* settings = game::GetGameSettings();
    hxIPrefsDB* prefs = settings != nullptr ? settings->GetPrefsDB().get() : nullptr;
    const bool casual =
        prefs != nullptr && prefs->intGet(kCasualModeKey, 0, prefs->currentUserGet()) == kCasualOn;
    decayInterval = casual ? kCasualDecayMs : kExpertDecayMs;
    threshold = casual ? kCasualThreshold : kExpertThreshold;
    cap = threshold + kCapAboveThreshold;
}

void hxCCursorManager::cursorLoad(const hxStr& fileName,
                                  std::vector<std::shared_ptr<hxIAnimatedSprite>>& list) {
    hxIEngineFactory* factory = hxEngineFactoryGet();
    std::shared_ptr<hxIAnimatedSprite> sprite =
        factory != nullptr ? factory->animatedSpriteCreate(kCursorLayer) : nullptr;
    // The slot stays, empty or not, so the indices keep their meaning.
    list.push_back(sprite);
    if (!sprite) return;
    std::shared_ptr<hxIAnimatedTexture> texture = factory->animatedTextureCreate(fileName);
    // The sprite is already in the list and stays there without a texture; the caller is not told,
    // the log is.
    if (!texture) {
        ZB50::LogLine(ZB50::TString::Format("Warning: cursor \"%s\" could not be loaded", fileName.c_str()));
        return;
    }
    sprite->textureSet(texture);
    // Taking the scene task's clock ties the cursor animation to the scene's time.
    std::shared_ptr<hxIAnimTask> task = scene != nullptr ? scene->animTaskGet() : nullptr;
    if (task) sprite->clockSet(task->clockGet());
}

void hxCCursorManager::actionCursorsLoad() {
    for (const KindFile& k : kKindFiles) {
        cursorLoad(k.file, kindCursors);
        // back() is the slot cursorLoad has just pushed, null when no sprite could be made.
        if (k.plays && kindCursors.back()) kindCursors.back()->animationPlay();
    }
}

void hxCCursorManager::navigationCursorsLoad() {
    for (const char* file : kDirectionFiles)
        cursorLoad(file, directionCursors);
}

// The time is renewed on each miss, even at the cap, so the decay interval runs from the latest
// one. The cap bounds both the strength of the jitter and the time the count needs to calm down.
void hxCCursorManager::missRecord() {
    lastMissTime = Now();
    if (missCount < cap) ++missCount;
}

// Takes one off the count when more than decayInterval has passed since the last miss or the last
// step. Once the count is down to the threshold the rest is dropped at once: with a threshold of
// 5, a count of 7 goes to 6, waits another interval, then goes to 5 and straight to 0.
void hxCCursorManager::missDecay() {
    if (lastMissTime == 0 || missCount == 0) return;
    const uint32_t now = Now();
    // The unsigned difference stays right when the millisecond counter wraps around.
    if (now - lastMissTime <= static_cast<uint32_t>(decayInterval)) return;
    --missCount;
    if (missCount > threshold) {
        lastMissTime = now;
    } else {
        missCount = 0;
        lastMissTime = 0;
    }
}

// Acts when the count crosses the threshold; kind remembers which side it was on, so calls in
// between change nothing. A count equal to the threshold is still normal.
void hxCCursorManager::crazyWarningUpdate() {
    if (kind != kKindCrazy && missCount > threshold) {
        kind = kKindCrazy;
        PointerShow(false);
        crazyWarningShow();
    } else if (kind == kKindCrazy && missCount <= threshold) {
        kind = kKindDefault;
        PointerShow(true);
        crazyWarningHide();
    }
}

// Builds a full-screen window from the script, hands it to the scene window's grandparent and
// fills in the text. When a window on the way is missing it gives up quietly, and the penalty
// cursor runs without a warning.
void hxCCursorManager::crazyWarningShow() {
    hxIWindowManager* windows = hxWindowManagerGet();
    std::shared_ptr<hxIModalWindow> top = windows != nullptr ? windows->topModalGet() : nullptr;
    if (!top) return;
    // The scene is looked up rather than taken from scene: only a live one
    // gets the warning.
    std::shared_ptr<hxCWindowQF> sceneWindow = top->childGet(kSceneName);
    // cursorSet can take kind out of the penalty while the count is still high, and the next
    // crazyWarningUpdate then comes here again; the warning already up is kept.
    if (!Exists(sceneWindow) || WarningFind(*windows)) return;
    std::shared_ptr<hxCWindowQF> parent = sceneWindow->parentGet();
    std::shared_ptr<hxCWindowQF> grandparent = parent ? parent->parentGet() : nullptr;
    hxIEngineFactory* factory = hxEngineFactoryGet();
    std::shared_ptr<hxIWindow> warning = factory != nullptr ? factory->windowCreate() : nullptr;
    if (!warning) return;
    warning->posSet(0, 0);
    warning->sizeSet(kScreenWidth, kScreenHeight);
    windows->scriptFileRun(warning, kWarningScript);
    // Named after the script has run, so no name set there can replace the one WarningFind looks
    // for.
    warning->nameSet(kWarningName);
    if (Exists(grandparent)) {
        grandparent->childAdopt(warning);
    } else {
        // Not adopted, the window would have no owner.
        windows->windowDestroy(warning);
        return;
    }
    std::shared_ptr<hxCWindowQF> description = warning->childGet(kWarningTextWindow);
    std::shared_ptr<hxIText> text = Exists(description) ? description->hxTextFromWindow() : nullptr;
    std::shared_ptr<hxIStringTable> strings = GameStringTable();
    if (text && text->engineWindowGet() != nullptr && strings)
        text->textSet(strings->stringGet(kWarningTextKey));
}

// Looks the warning up by name instead of holding a pointer, so one that has gone with its parent
// is simply not found.
void hxCCursorManager::crazyWarningHide() {
    hxIWindowManager* windows = hxWindowManagerGet();
    std::shared_ptr<hxCWindowQF> warning = windows != nullptr ? WarningFind(*windows) : nullptr;
    if (!warning) return;
    // Taken off its parent first, so the parent does not keep a destroyed child.
    if (std::shared_ptr<hxCWindowQF> parent = warning->parentGet(); Exists(parent))
        parent->childOrphan(warning);
    windows->windowDestroy(warning);
}

void hxCCursorManager::cursorSet(int32_t wantedKind, int32_t wantedDirection) {
    if (wantedKind == kKindDefault) {
        if (kind == kKindDefault) return;
        PointerShow(true);
        kind = kKindDefault;
        direction = kDirectionNone;
        return;
    }
    // The direction counts as a change for the navigation kind alone: going from direction 1 to 2
    // there takes effect, while an action kind asked for again with another direction is ignored.
    const bool change = wantedKind != kind || (wantedKind == kKindNavigation && wantedDirection != direction);
    if (!change) return;
    PointerShow(false);
    kind = wantedKind;
    direction = wantedDirection;
}

// Shows the platform pointer at once but leaves kind as it is; resetRequestHandle later settles
// which of the two stays.
void hxCCursorManager::resetRequestSet() {
    PointerShow(true);
    resetRequest = true;
}

void hxCCursorManager::resetRequestHandle() {
    if (!resetRequest) return;
    resetRequest = false;
    // kind is read now, not at the time of the request: if it has gone back to the default
    // meanwhile, the pointer has to stay visible.
    if (kind != kKindDefault) PointerShow(false);
}

// True while the trick-or-treat cursor is active and its animation has not passed kTreatLastFrame;
// a missing sprite counts as not showing.
bool hxCCursorManager::treatShowingGet() {
    if (kind != kKindTrickOrTreat) return false;
    std::shared_ptr<hxIAnimatedSprite> cursor = At(kindCursors, kKindTrickOrTreat);
    return cursor && cursor->frameGet() <= kTreatLastFrame;
}

void hxCCursorManager::cursorPlace() {
    TSettings* settings = game::GetGameSettings();
    const hxPoint p = settings != nullptr ? settings->PointerPosition() : hxPoint(0, 0);
    std::shared_ptr<hxIAnimatedSprite> sprite = At(kindCursors, kind);
    if (sprite) {
        // The kind's sprite is shifted by half its texture: a pointer at (100, 200) and a 64 by 48
        // texture give (132, 224). The arrow below is put at the pointer itself.
        const hxPoint size = TextureSize(sprite);
        float x = static_cast<float>(p.x + size.x / 2);
        float y = static_cast<float>(p.y + size.y / 2);
        if (kind == kKindCrazy) {
            const uint32_t now = Now();
            // The swing grows with each miss above the threshold and shrinks again as missDecay
            // lowers the count.
            const float d = static_cast<float>(missCount - threshold);
            x += KeyframeTableSample(jitterX, now) * d;
            y += KeyframeTableSample(jitterY, now) * d;
        }
        sprite->posSet(hxV3d(x, y, kFront));
    }
    if (kind != kKindCrazy && direction != kDirectionNone) {
        if (std::shared_ptr<hxIAnimatedSprite> arrow = At(directionCursors, direction))
            arrow->posSet(hxV3d(static_cast<float>(p.x), static_cast<float>(p.y), kFront));
    }
}

void hxCCursorManager::draw() {
    if (kind == kKindDefault) return;
    cursorPlace();
    hxIRenderer* renderer = hxRendererGet();
    // Declared before begin2d and told whether it succeeded, so the early returns below need no
    // end call of their own.
    hxEnd2dIfBegun block;
    block.begun = renderer != nullptr && renderer->begin2d();
    // The navigation kind has no sprite of its own and shows the arrow alone; other kinds can show
    // both.
    if (kind != kKindNavigation) {
        if (std::shared_ptr<hxIAnimatedSprite> sprite = At(kindCursors, kind)) sprite->draw();
    }
    if (direction == kDirectionNone) return;
    std::shared_ptr<hxIAnimatedSprite> arrow = At(directionCursors, direction);
    if (!arrow) return;
    const float pulse = KeyframeTableSample(pulseKeys, Now());
    if (std::shared_ptr<hxIDrawSpec> spec = arrow->drawSpecGet()) spec->scaleSet(pulse, pulse);
    arrow->draw();
}
