/*
 * Lets the player drag numbered keys onto locks of matching names, in number order, and plays an
 * animation for each fit. PickAt stores the key in heldKey, mouseMoveHandle moves it, and
 * OnObjectReleased passes it through DropKey to TryFitKey, which fits it, sends it home or resets
 * all keys. nextKey carries the progress: keys numbered below it are fitted. Whether the puzzle is
 * solved is judged from positions, by comparing each lock with its key, so a fit has to move the
 * key's sprite before that test is made.
 */
#include "game/minigames/memorygame.h"

#include "game/scene/otherobjects.h"
#include "game/scene/sceneobjectmanager.h"
#include "helix/hxcaudiomanagerqf.h"
#include "helix/hxgetters.h"
#include "helix/hxianimatedsprite.h"
#include "helix/hxianimatedtexture.h"
#include "helix/hxianimtask.h"
#include "helix/hxienginefactory.h"
#include "helix/hxifile.h"
#include "helix/hxirenderer.h"
#include "helix/hxisprite.h"
#include "helix/hxitexture.h"
#include "helix/hxiwindowmanager.h"
#include "helix/hxiwindowstyle.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace {

constexpr float kDepth = 1.0f;

// Truncated toward zero; out-of-range coordinates are pinned.
int32_t Whole(float value) {
    // Converting NaN or an out-of-range float to an integer is undefined, so these cases are
    // settled before the cast. The largest int32_t rounds up to 2147483648 as a float, and the >=
    // catches that value too.
    if (std::isnan(value)) return 0;
    if (value <= float(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
    if (value >= float(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(value);
}

// Works on its own copy of the name, so the object's display name is not changed.
hxStr Swapped(hxStr name, const char* from, const char* to) {
    name.Replace(from, to);
    return name;
}

void PlaySound(const char* file) {
    if (hxCAudioManagerQF* audio = hxAudioManagerGet())
        audio->soundPlay(file, false, false, kAudioGroupEffects);
}

// Half a texture's width as an unsigned number; 0 without a texture.
uint32_t HalfWidth(const std::shared_ptr<hxITexture>& texture) {
    return texture ? static_cast<uint32_t>(texture->widthGet()) / 2u : 0u;
}

} // namespace

hxCMemoryGame::hxCMemoryGame() = default;
hxCMemoryGame::~hxCMemoryGame() = default;

// ---- the mini-game's steps ------------------------------------------------------------------

bool hxCMemoryGame::IsSolved() {
    // A held key blocks the solve because dragging it close to its lock already counts as near,
    // before it is let go.
    if (AnyLockAway() || heldKey != nullptr) return false;
    // With the keys in place, the solve waits only for the last unlock animation. If no animation
    // was ever started there is nothing to wait for.
    return noFitYet || !finalAnimation || !finalAnimation->animatingGet();
}

void hxCMemoryGame::OnSolved() {}

void hxCMemoryGame::ShowSolved() {
    for (hxCPickableObject* key : objects->objects) {
        if (!IsKey(key)) continue;
        hxCPickableObject* lock = FindByDisplayName(Swapped(key->displayNameGet(), kKeyWord, kLockWord));
        if (!IsLock(lock)) continue;
        // FitHeldKey and PlayUnlockAnim work on heldKey, so each key is held in turn here and the
        // pointer is cleared after the loop, as IsSolved refuses while a key is held.
        heldKey = key;
        FitHeldKey(lock);
        // The list need not be in number order, hence the maximum: keys met as 3, 1, 2 leave
        // nextKey at 4 throughout, and IsFitted then holds for all three.
        nextKey = std::max(nextKey, ParseKeyNumber(key->displayNameGet()) + 1);
    }
    heldKey = nullptr;
}

void hxCMemoryGame::CompleteLevel() {
    ShowRewardScreen(levelName);
}

void hxCMemoryGame::RebuildScene() {
    hxIRenderer* renderer = hxRendererGet();
    // Tries whether drawing can begin at all. If not, the scene and rebuildRequested stay as they
    // are.
    if (renderer == nullptr || !renderer->drawBegin()) return;
    renderer->drawEnd();
    // The held key is dropped while its object still exists; after LoadScene the pointer would
    // refer to the old scene.
    if (heldKey != nullptr) {
        DropKey();
        heldKey = nullptr;
    }
    // The highlight belongs to the old objects; HideTargets finds the new one.
    highlight = nullptr;
    LoadScene(true, true, true);
    rebuildRequested = false;
    HideTargets();
}

bool hxCMemoryGame::PickAt(const hxPoint& point) {
    hxCPickableObject* object = FindObjectAt(point);
    // A fitted key stays on its lock: taken up again it would be a wrong
    // try that sends every key back.
    if (object != nullptr && !IsFitted(object)) {
        objects->objectMoveToBottom(object);
        OnObjectFound(object, point);
    }
    return false;
}

void hxCMemoryGame::OnObjectFound(hxCPickableObject* object, const hxPoint&) {
    heldKey = object;
    if (object->sprite) object->sprite->layerSet(kDragLayer);
}

void hxCMemoryGame::OnObjectReleased(hxCPickableObject*, const hxPoint&) {
    // DropKey needs heldKey to judge the drop, so the pointer is cleared only afterwards. The
    // highlight is hidden in either case.
    if (heldKey != nullptr) {
        if (heldKey->sprite) heldKey->sprite->layerSet(kRestLayer);
        DropKey();
        heldKey = nullptr;
    }
    if (highlight != nullptr && highlight->sprite) highlight->sprite->visibleSet(false);
}

// ---- hooks ------------------------------------------------------------------------------------

void hxCMemoryGame::initHandle(hxIWindowStyle& style) {
    unlockAnimName = style.stringGet("unlockAnim");
    hxCMiniGame::initHandle(style);
    // Parent of the unlock animations: drawing it draws them, and ResetKey removes them by
    // emptying it. It stays null without a factory, so its users test it.
    if (hxIEngineFactory* factory = hxEngineFactoryGet()) animationCarrier = factory->spriteCreate();
}

void hxCMemoryGame::postChildrenInitHandle(hxIWindowStyle& style) {
    CPickableObjectGame::postChildrenInitHandle(style);
    HideTargets();
    animationStart(0, hxIAnimTask::eREPEAT_FROM_NOW);
}

bool hxCMemoryGame::mouseMoveHandle(const hxPoint& point) {
    if (heldKey == nullptr) return false;
    if (heldKey->sprite) heldKey->sprite->posSet(hxV3d(float(point.x), float(point.y), kDepth));
    if (hxIWindowManager* windows = hxWindowManagerGet()) windows->invalidate();
    if (highlight == nullptr || !highlight->sprite) return false;
    // Any near lock lights up, whether or not it belongs to the held key, so the highlight does
    // not give away the answer.
    hxCPickableObject* lock = LockNear(heldKey);
    highlight->sprite->visibleSet(lock != nullptr);
    if (lock != nullptr) {
        const hxV3d at = lock->posGet();
        highlight->sprite->posSet(hxV3d(at.x, at.y, kDepth));
    }
    return false;
}

void hxCMemoryGame::drawHandle() {
    CPickableObjectGame::drawHandle();
    DrawEphemeralSprites();
    hxIRenderer* renderer = hxRendererGet();
    // end2d is called only if this begin2d succeeded, which keeps the pair balanced.
    const bool opened = renderer != nullptr && renderer->begin2d();
    if (highlight != nullptr) highlight->update();
    if (animationCarrier) animationCarrier->draw();
    if (opened) renderer->end2d();
}

// ---- the puzzle ---------------------------------------------------------------------------------

void hxCMemoryGame::HideTargets() {
    highlight = FindByDisplayName(kHighlightName);
    if (highlight != nullptr && highlight->sprite) highlight->sprite->visibleSet(false);
    // Locks are hidden, not removed: their sprites still supply the positions that IsNear and
    // FitHeldKey use.
    for (hxCPickableObject* object : objects->objects)
        if (IsLock(object) && object->sprite) object->sprite->visibleSet(false);
}

void hxCMemoryGame::DropKey() {
    if (heldKey == nullptr) return;
    // The key's own name decides which lock judges the drop, not the lock beneath it. If no lock
    // has that name, the key stays where it was let go.
    const hxStr lockName = Swapped(heldKey->displayNameGet(), kKeyWord, kLockWord);
    // Resetting the keys reorders nothing, but the walk stops at the lock.
    for (size_t n = 0; n < objects->objects.size(); ++n)
        if (TryFitKey(objects->objects[n], lockName)) return;
}

bool hxCMemoryGame::TryFitKey(hxCPickableObject* lock, const hxStr& lockName) {
    if (!IsLock(lock) || lock->displayNameGet() != lockName) return false;
    // With nextKey at 2, key 2 dropped by its lock fits and nextKey becomes 3. Key 3 dropped by
    // any lock is a wrong try: all keys go home and nextKey returns to 1. Key 3 dropped in the
    // open goes home alone and the progress stays.
    if (ParseKeyNumber(heldKey->displayNameGet()) == nextKey && IsNear(lock, heldKey)) {
        FitHeldKey(lock);
        ++nextKey;
        PlaySound(kFitSound);
        // The last key solves the puzzle: stored now, not once its
        // animation has played.
        if (!AnyLockAway()) StoreSolve();
    } else if (LockNear(heldKey) == nullptr) {
        // Let go near no lock (a click, or a double click, on the key): no
        // try, so only this key goes home.
        SendHome(heldKey);
    } else {
        for (size_t n = 0; n < objects->objects.size(); ++n)
            ResetKey(objects->objects[n]);
        PlaySound(kFailSound);
    }
    return true;
}

void hxCMemoryGame::FitHeldKey(hxCPickableObject* lock) {
    const hxV3d at = lock->posGet();
    if (heldKey->sprite) heldKey->sprite->posSet(at);
    // A lock without a picture has no width to centre on.
    const uint32_t half = HalfWidth(lock->textureGet());
    // Passes the lock's x less half its width, and PlayUnlockAnim adds half the animation's width,
    // which lines up the left edges of two centred pictures. A lock at 400, 100 wide, gives 350;
    // an animation 160 wide is then placed at 430. The unsigned subtraction may wrap, and the cast
    // brings it back as a negative: 10 less 50 ends as -40.
    PlayUnlockAnim(hxPoint(static_cast<int32_t>(static_cast<uint32_t>(Whole(at.x)) - half), Whole(at.y)));
}

// Called for every object of the scene and ignores those that are not keys. Emptying the carrier
// and resetting nextKey repeat for each key, with the same result each time.
void hxCMemoryGame::ResetKey(hxCPickableObject* object) {
    if (!IsKey(object)) return;
    SendHome(object);
    if (animationCarrier) animationCarrier->childrenRemove();
    nextKey = 1;
}

void hxCMemoryGame::PlayUnlockAnim(const hxPoint& point) {
    hxIEngineFactory* factory = hxEngineFactoryGet();
    if (factory == nullptr || heldKey == nullptr) return;
    std::shared_ptr<hxIAnimatedSprite> animation = factory->animatedSpriteCreate(0);
    const ZB50::TString fileName = ZB50::TString::Format(
        "%s%d%s", unlockAnimName.c_str(), ParseKeyNumber(heldKey->displayNameGet()), kAnimationExtension);
    std::shared_ptr<hxIFile> file = factory->fileCreate();
    // Without its animation the fitted key stays in sight on its lock.
    if (!animation || !file || !file->open(fileName, 0)) return;
    animation->textureSet(factory->animatedTextureCreate(fileName));
    const uint32_t half = HalfWidth(animation->textureGet());
    animation->posSet(hxV3d(static_cast<float>(static_cast<int32_t>(static_cast<uint32_t>(point.x) + half)),
                            static_cast<float>(point.y), kDepth));
    if (std::shared_ptr<hxIAnimatedTexture> frames = animation->animatedTextureGet()) frames->frameSet(0);
    animation->animationPlay();
    if (animationCarrier) animationCarrier->childAdd(animation);
    // The key is hidden only now that its animation is in place; SendHome shows it again after a
    // wrong try.
    if (heldKey->sprite) heldKey->sprite->visibleSet(false);
    noFitYet = false;
    // FitHeldKey has already moved the key onto its lock, so the last fit finds no lock away, and
    // its animation is the one IsSolved waits for.
    if (!AnyLockAway()) finalAnimation = animation;
}

void hxCMemoryGame::SendHome(hxCPickableObject* key) {
    if (!key->sprite) return;
    key->sprite->posSet(hxV3d(key->homePos.x, key->homePos.y, kDepth));
    key->sprite->visibleSet(true);
}

bool hxCMemoryGame::IsFitted(hxCPickableObject* object) const {
    // Keys fit in number order, so every key below the next one is fitted.
    const int32_t number = IsKey(object) ? ParseKeyNumber(object->displayNameGet()) : 0;
    // The lower bound excludes 0, which stands for objects that are not keys and for names without
    // a usable number. With nextKey at 3, keys 1 and 2 are fitted.
    return number >= 1 && number < nextKey;
}

hxCPickableObject* hxCMemoryGame::LockNear(hxCPickableObject* key) {
    for (hxCPickableObject* object : objects->objects)
        if (IsLock(object) && IsNear(object, key)) return object;
    return nullptr;
}

bool hxCMemoryGame::IsNear(hxCPickableObject* a, hxCPickableObject* b) const {
    if (a == nullptr || b == nullptr || !a->sprite || !b->sprite) return false;
    const hxV3d pa = a->posGet(), pb = b->posGet();
    // Widened to 64 bits because two pinned coordinates can lie almost 2^32 apart, too far for an
    // int32_t.
    const int64_t dx = std::llabs(int64_t(Whole(pa.x)) - Whole(pb.x));
    const int64_t dy = std::llabs(int64_t(Whole(pa.y)) - Whole(pb.y));
    // The area is a square, not a circle, and its limit is excluded: with a snapDistance of 40,
    // offsets of 39 and 39 are near, while 40 on either axis is not.
    return dx < snapDistance && dy < snapDistance;
}

bool hxCMemoryGame::IsAwayFromLock(hxCPickableObject* object) {
    if (!IsLock(object)) return false;
    hxCPickableObject* key = FindByDisplayName(Swapped(object->displayNameGet(), kLockWord, kKeyWord));
    // A lock without a key never counts as away and so cannot block the solve. A pair in which
    // either sprite is absent does count, since IsNear is then false.
    return key != nullptr && !IsNear(key, object);
}

bool hxCMemoryGame::AnyLockAway() {
    for (hxCPickableObject* object : objects->objects)
        if (IsAwayFromLock(object)) return true;
    return false;
}

// Reads the first group of digits and ignores what follows, so a name with 12 and later 7 gives
// 12. No digits, or a number too large for int32_t, gives 0. Checking after each digit keeps the
// 64-bit sum itself from overflowing.
int32_t hxCMemoryGame::ParseKeyNumber(const hxStr& name) {
    const char* text = name.c_str();
    while (*text != '\0' && (*text < '0' || *text > '9'))
        ++text;
    int64_t number = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        number = number * 10 + (*text - '0');
        if (number > std::numeric_limits<int32_t>::max()) return 0;
    }
    return static_cast<int32_t>(number);
}

bool hxCMemoryGame::IsKey(hxCPickableObject* object) {
    return object != nullptr && object->displayNameGet().Find(kKeyWord) >= 0;
}

bool hxCMemoryGame::IsLock(hxCPickableObject* object) {
    // A lock is known by its class, whereas a key is known by a word in its name; a matching name
    // alone does not make an object a lock.
    return dynamic_cast<hxCRequiredObject*>(object) != nullptr;
}

hxCPickableObject* hxCMemoryGame::FindByDisplayName(const hxStr& text) {
    for (hxCPickableObject* object : objects->objects)
        if (object->displayNameGet() == text) return object;
    return nullptr;
}
