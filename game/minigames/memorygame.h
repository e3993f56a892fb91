#pragma once

// The key-and-lock memory game: numbered keys lie in the scene and each one
// belongs on its lock, a hidden "REQ-" layer whose display name is the key's
// with "key" replaced by "lock". The player drags the keys onto their locks
// in number order, 1 first. A key dropped on its lock in turn snaps onto it
// and plays its unlock animation ("unlockAnim" + number + ".xml"); any other
// drop that reaches the key's lock sends every key home and the count starts
// again from 1, while a key let go near no lock goes home alone and a fitted
// key cannot be taken up again. The layer shown as "hilight" marks the lock
// a dragged key is near. Solved once every lock has its key and the last
// unlock animation has stopped.
//
// Style keys: "unlockAnim", and those of the mini-game base and the scene.

#include "engine/platform/tstring.h"
#include "engine/ui/windowclass.h"
#include "game/minigames/minigame.h"

#include <cstdint>
#include <memory>

class hxIAnimatedSprite;

class hxCMemoryGame : public hxCMiniGame {
    ZB_WINDOW_CLASS(hxCMemoryGame, hxCMiniGame)

public:
    // Nearness on each axis, in pixels (strict).
    static constexpr int32_t kSnapDistance = 40;
    static constexpr char kKeyWord[] = "key";
    static constexpr char kLockWord[] = "lock";
    static constexpr char kHighlightName[] = "hilight";
    static constexpr char kFitSound[] = "audio/sfx/fit.ogg";
    static constexpr char kFailSound[] = "audio/sfx/fail.ogg";
    static constexpr char kAnimationExtension[] = ".xml";
    // The drawing layer of a dragged key, above the scene, and of a key at rest.
    static constexpr int8_t kDragLayer = 2;
    static constexpr int8_t kRestLayer = 1;

    hxCMemoryGame();
    ~hxCMemoryGame() override;

    // ---- the mini-game's steps
    bool IsSolved() override;
    // The keys stay where the player fitted them.
    void OnSolved() override;
    // Every key on its lock, as its fit leaves it.
    void ShowSolved() override;
    void CompleteLevel() override;
    void RebuildScene() override;
    // The object under the point is taken up; answers false, so the scene
    // counts the click as a miss as well.
    bool PickAt(const hxPoint& point) override;
    void OnObjectFound(hxCPickableObject* object, const hxPoint& point) override;
    void OnObjectReleased(hxCPickableObject* object, const hxPoint& point) override;

    // ---- hooks
    void initHandle(hxIWindowStyle& style) override;
    void postChildrenInitHandle(hxIWindowStyle& style) override;
    bool mouseMoveHandle(const hxPoint& point) override;
    void drawHandle() override;

    // Hides the highlight and every lock.
    void HideTargets();
    void DropKey();
    // True when the object is the lock of that name (the walk stops there).
    bool TryFitKey(hxCPickableObject* object, const hxStr& lockName);
    // A key goes home, shown; every unlock animation goes and the count
    // starts again.
    void ResetKey(hxCPickableObject* object);
    // The key's sprite to its home, shown.
    static void SendHome(hxCPickableObject* key);
    // A key already fitted on its lock.
    bool IsFitted(hxCPickableObject* object) const;
    // The first lock near the key, or null.
    hxCPickableObject* LockNear(hxCPickableObject* key);
    void PlayUnlockAnim(const hxPoint& point);
    // The held key onto the lock, its unlock animation started.
    void FitHeldKey(hxCPickableObject* lock);
    bool IsNear(hxCPickableObject* a, hxCPickableObject* b) const;
    bool IsAwayFromLock(hxCPickableObject* object);
    // Some lock is away from its key.
    bool AnyLockAway();
    // The first run of decimal digits of a name; 0 without one or when it
    // does not fit an int.
    static int32_t ParseKeyNumber(const hxStr& name);
    static bool IsKey(hxCPickableObject* object);
    static bool IsLock(hxCPickableObject* object);
    // The object whose display name is the text, or null.
    hxCPickableObject* FindByDisplayName(const hxStr& text);

    bool noFitYet = true;
    int32_t nextKey = 1;
    ZB50::TString unlockAnimName;
    hxCPickableObject* heldKey = nullptr;
    int32_t snapDistance = kSnapDistance;
    hxCPickableObject* highlight = nullptr;
    std::shared_ptr<hxISprite> animationCarrier;
    std::shared_ptr<hxIAnimatedSprite> finalAnimation;
};
