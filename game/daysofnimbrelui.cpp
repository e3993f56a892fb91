/*
 * Keeps the HUD's item counts and score, and animates its panel when something is collected or the
 * pointer touches it. CollectItemSlots makes the slots from the window style; the stored values
 * and the sprites follow only at the first draw, and setupPending keeps anything from being stored
 * before that. OnItemCollected starts the slide, the blink and the trail and adds to the count,
 * and postDrawHandle moves them on in each frame. Slides are timed by the "Timer" window, with
 * slideStart at 0 meaning that none runs. The destructor writes the counts and the score back.
 */
#include "game/daysofnimbrelui.h"

#include "engine/platform/log.h"
#include "game/gamesettings.h"
#include "game/hiscorewindow.h"
#include "game/scene/ephemeralsprite.h"
#include "game/scene/pickableobject.h"
#include "game/settings.h"
#include "game/timer.h"
#include "helix/hxcaudiomanagerqf.h"
#include "helix/hxcrendererqf.h"
#include "helix/hxgetters.h"
#include "helix/hxianimtask.h"
#include "helix/hxidrawspec.h"
#include "helix/hxienginefactory.h"
#include "helix/hxifxsprite.h"
#include "helix/hxiimage.h"
#include "helix/hximodalwindow.h"
#include "helix/hxiplatform.h"
#include "helix/hxiprefsdb.h"
#include "helix/hxirenderer.h"
#include "helix/hxisprite.h"
#include "helix/hxitext.h"
#include "helix/hxitexture.h"
#include "helix/hxiwindowmanager.h"
#include "helix/hxiwindowstyle.h"

#include <algorithm>
#include <cstring>
#include <string>

using ZB50::TString;

namespace {

constexpr uint32_t kVisibleFlag = 0x200;
constexpr char kItemKeyStem[] = "item";
constexpr char kSfxFormat[] = "audio/sfx/%s.ogg";
constexpr char kImageFormat[] = "img-%s";
constexpr char kTextFormat[] = "txt-%s";
constexpr char kScoreKey[] = "score";
constexpr char kNameKey[] = "name";
constexpr char kDigits[] = "0123456789";
constexpr int32_t kTrailLayer = 1;
constexpr int32_t kSpriteLayer = 0;
constexpr int32_t kGlowAlphaThreshold = 1;
constexpr float kFront = 1.0f;

// Bonus items that score, by exact name.
struct BonusScore {
    const char* name;
    int32_t points;
};
// Names are compared whole, so "BNS-item1-1" brings 50 points while "BNS-item1-2" brings none.
constexpr BonusScore kBonusScores[] = {{"BNS-item1-1", 50}, {"BNS-item2-1", 50}, {"BNS-item3-1", 100}};

hxIPrefsDB* Prefs() {
    TSettings* settings = game::GetGameSettings();
    return settings != nullptr ? settings->GetPrefsDB().get() : nullptr;
}

uint32_t Now() {
    hxIPlatform* platform = hxPlatformGet();
    return platform != nullptr ? platform->timeGet() : 0;
}

// A wrapper can be there without an engine window behind it, so a null check alone is not enough
// before using one.
bool Exists(const std::shared_ptr<hxIWindowBase>& window) {
    return window && window->engineWindowGet() != nullptr;
}

void SoundPlay(const hxStr& file) {
    if (hxCAudioManagerQF* audio = hxAudioManagerGet()) audio->soundPlay(file, false, false, 0);
}

// The text after the first "-" (the whole text without one).
std::string AfterDash(const std::string& text) {
    const size_t dash = text.find('-');
    return dash == std::string::npos ? text : text.substr(dash + 1);
}

// The decimal number from the first digit on; 0 without a digit.
int32_t NumberAtFirstDigit(const std::string& text) {
    const size_t at = text.find_first_of(kDigits);
    if (at == std::string::npos) return 0;
    // Wide enough that the step past INT32_MAX can be seen before it is cut: the value is at most
    // INT32_MAX before each multiplication by 10.
    int64_t value = 0;
    for (size_t i = at; i < text.size() && std::strchr(kDigits, text[i]) != nullptr; ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > INT32_MAX) return INT32_MAX;
    }
    return static_cast<int32_t>(value);
}

hxPoint TextureSize(const std::shared_ptr<hxISprite>& sprite) {
    std::shared_ptr<hxITexture> texture = sprite ? sprite->textureGet() : nullptr;
    return texture ? hxPoint(texture->widthGet(), texture->heightGet()) : hxPoint(0, 0);
}

void AlphaSet(const std::shared_ptr<hxISprite>& sprite, float alpha) {
    std::shared_ptr<hxIDrawSpec> spec = sprite ? sprite->drawSpecGet() : nullptr;
    if (!spec) return;
    hxCColour colour = spec->colourGet();
    colour.a = alpha;
    spec->colourSet(colour);
}

// The running 2D block of a step, ended only when this opened it.
template <class Step> void In2d(Step step) {
    hxIRenderer* renderer = hxRendererGet();
    // The block is declared before the step runs, so its destructor closes the 2D state after the
    // step, however the step returns. The step runs even when there is no renderer.
    hxEnd2dIfBegun block;
    block.begun = renderer != nullptr && renderer->begin2d();
    step();
}

} // namespace

CDaysOfNimbrelUI::CDaysOfNimbrelUI() = default;

CDaysOfNimbrelUI::~CDaysOfNimbrelUI() {
    collectionTrail.reset();
    // Before the set-up the stored values were never read: writing the
    // fields would overwrite them with zeros.
    hxIPrefsDB* prefs = Prefs();
    if (setupPending || prefs == nullptr) return;
    StoreCounts();
    // Passed false because the single commit below writes the counts and the score list together.
    HiScoreStore(false);
    prefs->commit();
}

// Every scene of a game closes a HUD: only a score this scene raised enters,
// and it moves up the row of the game's earlier total. The row follows the
// stored score, so a game killed after a save and resumed raises that row.
void CDaysOfNimbrelUI::HiScoreStore(bool commit) {
    hxIPrefsDB* prefs = Prefs();
    if (setupPending || prefs == nullptr || score == scoreAtStart) return;
    // When the score does not qualify, scoreAtStart stays as it is, so a later and higher score
    // still refers to the total the scene began with.
    if (!HiScoreQualifies(*prefs, score)) return;
    HiScoreRaise(*prefs, scoreAtStart, score, prefs->stringGet(kNameKey, "", prefs->currentUserGet()),
                 commit);
    // The raised row now holds this score, so the next raise must look for it. From 200 to 250 the
    // row of 200 is raised; a second call at 250 does nothing, and one at 300 raises the row of
    // 250.
    scoreAtStart = score;
}

// ---- construction ---------------------------------------------------------------------------

void CDaysOfNimbrelUI::initHandle(hxIWindowStyle& style) {
    hxCWindowQF::initHandle(style);
    if (hxIWindowManager* windows = hxWindowManagerGet())
        windows->scriptFileRun(std::make_shared<hxCWindowQF>(engineWindowGet()), kLayoutScript);
    sizeSet(kScreenWidth, kScreenHeight);
}

void CDaysOfNimbrelUI::postChildrenInitHandle(hxIWindowStyle& style) {
    hxCWindowQF::postChildrenInitHandle(style);
    std::shared_ptr<hxCWindowQF> own = childGet(kBackgroundName);
    const float y0 = Exists(own) ? static_cast<float>(own->posGet().y) : 0.0f;
    // Pairs of time and y: the panel leaves its resting place y0, reaches 0 at kSlideInMs, stays
    // there until kSlideOutMs and is back at y0 at kSlideMs. UpdateSlide relies on the first and
    // last values being equal, so that a finished slide leaves the panel at rest.
    slideKeys = {{0, y0}, {kSlideInMs, 0.0f}, {kSlideOutMs, 0.0f}, {kSlideMs, y0}};
    blinkKeys = {{0, 1.0f}, {kBlinkMs, 0.0f}};

    if (hxIEngineFactory* factory = hxEngineFactoryGet()) {
        trailParent = factory->spriteCreate();
        std::shared_ptr<hxIClock> clock;
        // Without an animation task the clock stays null and is handed to the trail as such.
        if (std::shared_ptr<hxIAnimTask> task = animTaskGet()) clock = task->clockGet();
        collectionTrail = std::make_unique<CEphemeralMovingSprite>(
            factory->fxSpriteCreate(kTrailScript, kTrailLayer, hxPoint(0, 0)), trailParent, clock);
        collectionTrail->life = kTrailLifeMs;
    }

    if (std::shared_ptr<hxCWindowQF> background = BackgroundGet())
        background->posSet(background->posGet().x, static_cast<int32_t>(KeyframeTableSample(slideKeys, 0)));
    CollectItemSlots(style);
}

void CDaysOfNimbrelUI::CollectItemSlots(hxIWindowStyle& style) {
    // Reads "item1", "item2" and so on until one is absent or 0, so a gap ends the list: with
    // item1, item2 and item4 set there are two slots. The slot for item n is therefore always at
    // index n - 1, which SlotOf depends on.
    for (int32_t n = 1;; ++n) {
        const hxStr key = TString::Format("%s%d", kItemKeyStem, n);
        const int32_t target = style.intGet(key);
        if (target == 0) break;
        SItemSlot slot;
        slot.target = target;
        // The one name serves as style key and settings key, and "item1" also leads to the windows
        // "img-item1" and "txt-item1" and the sound "audio/sfx/item1.ogg". Renaming it would lose
        // the stored counts.
        slot.name = key;
        slots.push_back(slot);
    }
}

void CDaysOfNimbrelUI::SetupOnFirstDraw() {
    // Sprites are made outside the frame.
    hxIRenderer* renderer = hxRendererGet();
    const bool inFrame = renderer != nullptr && renderer->drawingGet();
    // A frame that is being drawn is ended here and begun again at the end of the set-up, so any
    // early return added between the two would leave the frame closed.
    if (inFrame) renderer->drawEnd();

    setupPending = false;
    if (hxIPrefsDB* prefs = Prefs()) {
        const int32_t user = prefs->currentUserGet();
        for (SItemSlot& slot : slots) {
            const int32_t stored = prefs->intGet(slot.name, kNeverWritten, user);
            // The kNeverWritten default tells a missing entry from a stored count; a missing one
            // leaves the slot's starting count alone.
            if (stored != kNeverWritten) slot.count = stored;
        }
        const int32_t stored = prefs->intGet(kScoreKey, kNeverWritten, user);
        if (stored != kNeverWritten) score = stored;
    }
    // Taken after loading, so that only points gained from here on make HiScoreStore act.
    scoreAtStart = score;
    ShowScore(score);

    hxIEngineFactory* factory = hxEngineFactoryGet();
    for (SItemSlot& slot : slots) {
        slot.image = ItemImageGet(slot.name);
        slot.text = ItemTextGet(slot.name);
        if (Exists(slot.image) && factory != nullptr) {
            slot.sprite = factory->spriteFromTextureCreate(slot.image->textureGet(), kSpriteLayer);
            // The sprite keeps the image's own position, relative to the panel; DrawSlots adds the
            // panel's position and half the texture size at each draw.
            const hxPoint at = slot.image->posGet();
            if (slot.sprite)
                slot.sprite->posSet(hxV3d(static_cast<float>(at.x), static_cast<float>(at.y), kFront));
        }
        if (Exists(slot.text)) {
            slot.text->textSet(TString::Format("%d", slot.count));
            // The HUD draws the slot's sprite in the image's place.
            if (Exists(slot.image)) slot.image->flagsSet(slot.image->flagsGet() & ~kVisibleFlag);
        }
    }

    if (factory != nullptr) {
        glowParent = factory->spriteCreate();
        std::shared_ptr<hxCWindowQF> background = BackgroundGet();
        std::shared_ptr<hxIImage> image = background ? background->hxImageFromWindow() : nullptr;
        // This sprite carries the panel's picture and is what mouseMoveHandle tests the pointer
        // against, so without it hovering starts no slide.
        glowSprite =
            factory->spriteFromTextureCreate(Exists(image) ? image->textureGet() : nullptr, kSpriteLayer);
        if (glowParent && glowSprite) glowParent->childAdd(glowSprite);
        if (glowParent) glowParent->posSet(hxV3d(0.0f, 0.0f, kFront));
        if (glowSprite) glowSprite->posSet(hxV3d(0.0f, 0.0f, kFront));
    }

    if (inFrame) renderer->drawBegin();
}

// ---- every frame ----------------------------------------------------------------------------

void CDaysOfNimbrelUI::postDrawHandle() {
    // The order matters: the set-up makes the sprites the later steps use, the slide moves the
    // panel before the slots are drawn at its position, and the trail is drawn last to lie over
    // them.
    if (setupPending) SetupOnFirstDraw();
    PlaceGlow();
    if (collectionTrail) collectionTrail->Update();
    UpdateSlide();
    DrawSlots();
    if (trailParent) In2d([this] { trailParent->draw(); });
}

void CDaysOfNimbrelUI::PlaceGlow() {
    std::shared_ptr<hxCWindowQF> background = BackgroundGet();
    if (!glowSprite || !background) return;
    In2d([&] {
        const hxPoint at = background->posGet();
        const hxPoint size = TextureSize(glowSprite);
        // Moves from the panel's corner to the middle of its picture: a panel at (0, 10) with a
        // 200 by 60 texture puts the sprite at (100, 40).
        glowSprite->posSet(
            hxV3d(static_cast<float>(at.x + size.x / 2), static_cast<float>(at.y + size.y / 2), kFront));
    });
}

void CDaysOfNimbrelUI::UpdateSlide() {
    CTimer* timer = FindTimerWindow();
    if (timer == nullptr || slideStart == 0) return;
    // Both times come from the same window's clock, so the difference is the age of the slide in
    // that clock's time, not in platform time.
    const uint32_t t = timer->elapsed - slideStart;
    // The last frame of a slide rarely falls on its end: the panel is put
    // back where the table ends, not left where the previous frame had it.
    if (std::shared_ptr<hxCWindowQF> background = BackgroundGet())
        background->posSet(background->posGet().x,
                           static_cast<int32_t>(KeyframeTableSample(slideKeys, std::min(t, kSlideMs))));
    if (t < kSlideMs) return;
    // The blink may have stopped at any alpha. inFlight is a copy of the slot but shares its
    // sprite, so this restores the sprite that DrawSlots uses, and it has to happen before
    // collecting is cleared.
    if (collecting) AlphaSet(inFlight.sprite, 1.0f);
    slideStart = 0;
    collecting = false;
    hovering = false;
}

void CDaysOfNimbrelUI::DrawSlots() {
    CTimer* timer = FindTimerWindow();
    std::shared_ptr<hxCWindowQF> background = BackgroundGet();
    const hxPoint offset = background ? background->posGet() : hxPoint(0, 0);
    for (SItemSlot& slot : slots) {
        if (!slot.sprite) continue;
        const bool inCollection = collecting && slideStart != 0 && inFlight.sprite == slot.sprite;
        // A slot's sprite shows only when its count equals the target, or while its item is being
        // collected; the other slots show just their number.
        if (slot.count != slot.target && !inCollection) continue;
        if (inCollection && timer != nullptr) {
            const uint32_t d = timer->elapsed - slideStart;
            // The alpha follows blinkKeys until kBlinkEndMs and is full for the rest of the slide.
            AlphaSet(slot.sprite, d > kBlinkEndMs ? 1.0f : KeyframeTableSample(blinkKeys, d));
        }
        In2d([&] {
            // The position is changed for this draw only and put back afterwards, or the offset
            // would add up frame after frame. A sprite at (40, 12) on a panel at (0, -30) with a
            // 32 by 32 texture is drawn at (56, -2).
            const hxV3d own = slot.sprite->posGet();
            const hxPoint size = TextureSize(slot.sprite);
            slot.sprite->posSet(hxV3d(own.x + static_cast<float>(offset.x + size.x / 2),
                                      own.y + static_cast<float>(offset.y + size.y / 2), kFront));
            slot.sprite->draw();
            slot.sprite->posSet(own);
        });
    }
}

bool CDaysOfNimbrelUI::mouseMoveHandle(const hxPoint& point) {
    // While a slide runs, hovering or collecting is set, so further pointer moves do not restart
    // it; UpdateSlide clears both at its end.
    if (!active || !glowSprite || collecting || hovering) return false;
    if (!glowSprite->hitTest(point, kGlowAlphaThreshold)) return false;
    // The slide runs on the "Timer" clock; without it there is none.
    CTimer* timer = FindTimerWindow();
    if (timer == nullptr) return false;
    hovering = true;
    slideStart = timer->elapsed;
    return false;
}

// ---- collecting -----------------------------------------------------------------------------

int32_t CDaysOfNimbrelUI::ParseItemIndex(const hxStr& name) {
    // "BNS-item2-1" is cut to "item2" and gives index 1. A name without a digit there gives -1,
    // which SlotOf turns down with a warning.
    std::string rest = AfterDash(name.c_str());
    if (const size_t dash = rest.find('-'); dash != std::string::npos) rest.resize(dash);
    return NumberAtFirstDigit(rest) - 1;
}

int32_t CDaysOfNimbrelUI::ParseItemCount(const hxStr& name) {
    // Skips two dashes, so "BNS-item2-1" gives 1, the amount this pick-up adds.
    return NumberAtFirstDigit(AfterDash(AfterDash(name.c_str())));
}

CDaysOfNimbrelUI::SItemSlot* CDaysOfNimbrelUI::SlotOf(const hxStr& name) {
    const int32_t index = ParseItemIndex(name);
    if (index >= 0 && static_cast<size_t>(index) < slots.size()) return &slots[static_cast<size_t>(index)];
    ZB50::LogLine(TString::Format("Warning: collectable \"%s\" has no slot on the HUD (%d slots)",
                                  name.c_str(), static_cast<int32_t>(slots.size())));
    return nullptr;
}

void CDaysOfNimbrelUI::OnItemCollected(hxCPickableObject* object, const hxV3d& position) {
    if (object == nullptr) return;
    SItemSlot* slot = SlotOf(object->name);
    if (slot == nullptr) return;
    // A pick-up during a hovering slide starts the slide again.
    if (CTimer* timer = FindTimerWindow()) {
        // Set only when there is a timer, because UpdateSlide needs that timer to clear it again.
        collecting = true;
        slideStart = timer->elapsed;
    }
    inFlight = *slot;

    hxV3d target(0.0f, 0.0f, kFront);
    // The trail flies to the middle of the count's text, whose position is relative to its parent:
    // a 40 by 20 text at (30, 10) in a parent at (0, 700) gives (50, 720). Without a text the
    // sprite's position serves instead.
    if (Exists(slot->text)) {
        const hxPoint at = slot->text->posGet();
        std::shared_ptr<hxCWindowQF> parent = slot->text->parentGet();
        const hxPoint base = Exists(parent) ? parent->posGet() : hxPoint(0, 0);
        target.x = static_cast<float>(at.x + base.x + slot->text->widthGet() / 2);
        target.y = static_cast<float>(at.y + base.y + slot->text->heightGet() / 2);
    } else if (slot->sprite) {
        const hxV3d at = slot->sprite->posGet();
        target.x = at.x;
        target.y = at.y;
    }
    if (collectionTrail) {
        collectionTrail->Start(hxPoint(static_cast<int32_t>(position.x), static_cast<int32_t>(position.y)));
        collectionTrail->target = target;
        collectionTrail->lastUpdateTime = Now();
    }
    SoundPlay(kCollectSound);
    AddItemCount(object->name);
}

void CDaysOfNimbrelUI::AddItemCount(const hxStr& name) {
    SItemSlot* slot = SlotOf(name);
    if (slot == nullptr) return;
    slot->count += ParseItemCount(name);
    if (Exists(slot->text)) slot->text->textSet(TString::Format("%d", slot->count));
    // Tested for equality so that the sound and the drop come once, with the pick-up that reaches
    // the target: 4 of 5 plus 1 sets them off, and one more after that does not.
    if (slot->count == slot->target) {
        if (Exists(slot->image)) {
            const hxPoint at = slot->image->posGet();
            slot->image->posSet(at.x, at.y + kDoneDrop);
        }
        SoundPlay(TString::Format(kSfxFormat, slot->name.c_str()));
    }
    // The bonus depends only on the name, so it is paid for each such pick-up whether or not the
    // target is reached.
    AddBonusScore(name);
}

void CDaysOfNimbrelUI::AddBonusScore(const hxStr& name) {
    for (const BonusScore& bonus : kBonusScores) {
        if (name != hxStr(bonus.name)) continue;
        score += bonus.points;
        ShowScore(score);
        return;
    }
}

void CDaysOfNimbrelUI::ShowScore(int32_t value) {
    // Also sets the field, so the score changes even when the layout has no text window to show
    // it.
    score = value;
    std::shared_ptr<hxCWindowQF> parent = parentGet();
    std::shared_ptr<hxCWindowQF> window = Exists(parent) ? parent->childGet(kScoreName) : nullptr;
    std::shared_ptr<hxIText> text = Exists(window) ? window->hxTextFromWindow() : nullptr;
    if (Exists(text)) text->textSet(TString::Format("%d", score));
}

// Only sets the values for the current user; committing them is left to the caller, as the
// destructor does.
void CDaysOfNimbrelUI::StoreCounts() {
    hxIPrefsDB* prefs = Prefs();
    if (setupPending || prefs == nullptr) return;
    const int32_t user = prefs->currentUserGet();
    for (const SItemSlot& slot : slots)
        prefs->intSet(slot.name, slot.count, user);
    prefs->intSet(kScoreKey, score, user);
}

void CDaysOfNimbrelUI::ResetSavedCounts() {
    hxIPrefsDB* prefs = Prefs();
    if (prefs == nullptr) return;
    const int32_t user = prefs->currentUserGet();
    for (const SItemSlot& slot : slots)
        prefs->intSet(slot.name, kNeverWritten, user);
    // The score goes with the counts: a new game's total is its own.
    prefs->intSet(kScoreKey, kNeverWritten, user);
}

// The item windows are siblings of this one, so they are found through the parent: "item2" leads
// to "img-item2". The result is null when the parent or the window is absent.
std::shared_ptr<hxIImage> CDaysOfNimbrelUI::ItemImageGet(const hxStr& name) {
    std::shared_ptr<hxCWindowQF> parent = parentGet();
    std::shared_ptr<hxCWindowQF> window =
        Exists(parent) ? parent->childGet(TString::Format(kImageFormat, name.c_str())) : nullptr;
    return Exists(window) ? window->hxImageFromWindow() : nullptr;
}

std::shared_ptr<hxIText> CDaysOfNimbrelUI::ItemTextGet(const hxStr& name) {
    std::shared_ptr<hxCWindowQF> parent = parentGet();
    std::shared_ptr<hxCWindowQF> window =
        Exists(parent) ? parent->childGet(TString::Format(kTextFormat, name.c_str())) : nullptr;
    return Exists(window) ? window->hxTextFromWindow() : nullptr;
}

std::shared_ptr<hxCWindowQF> CDaysOfNimbrelUI::BackgroundGet() {
    hxIWindowManager* windows = hxWindowManagerGet();
    std::shared_ptr<hxIScreen> screen = windows != nullptr ? windows->screenGet() : nullptr;
    std::shared_ptr<hxCWindowQF> background = screen ? screen->childGet(kBackgroundName) : nullptr;
    // A wrapper without an engine window becomes null here, so callers need only a plain null
    // check.
    return Exists(background) ? background : nullptr;
}
