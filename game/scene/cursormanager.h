#pragma once

// The drawn cursors of a hidden-object scene and the crazy-click warning.
//
// The scene's GUI owns one manager: it hands pointer moves to the scene's
// cursor choice, which calls cursorSet; it runs resetRequestHandle, missDecay
// and crazyWarningUpdate on every tick of its timer and draws the manager
// last. The scene records its missed clicks (missRecord). Kind 1 is the
// system pointer itself: nothing is drawn and the pointer shows; every other
// kind hides the pointer and draws an animated sprite at its place. Too many
// misses in a short time turn the cursor into the shaking crazy one and open
// a warning until the pace drops.

#include "helix/hxstr.h"
#include "helix/keyframetable.h"

#include <cstdint>
#include <memory>
#include <vector>

class hxIAnimatedSprite;
class hxIWindow;

class hxCCursorManager {
public:
    // Cursor kinds, indices into kindCursors.
    static constexpr int32_t kKindCrazy = 0;
    static constexpr int32_t kKindDefault = 1;
    static constexpr int32_t kKindInvestigate = 2;
    static constexpr int32_t kKindCollect = 3;
    static constexpr int32_t kKindInfo = 4;
    static constexpr int32_t kKindHold = 5;
    static constexpr int32_t kKindTrickOrTreat = 6;
    // Navigation: only the direction sprite is drawn.
    static constexpr int32_t kKindNavigation = 7;
    // Directions, indices into directionCursors; the navigation objects
    // number theirs the same way.
    static constexpr int32_t kDirectionSouth = 4;
    static constexpr int32_t kDirectionNone = 9;

    // Difficulty from the current user's "casualMode".
    static constexpr int32_t kExpertDecayMs = 950;
    static constexpr int32_t kExpertThreshold = 3;
    static constexpr int32_t kCasualDecayMs = 650;
    static constexpr int32_t kCasualThreshold = 13;
    // The counter stops this far above the threshold.
    static constexpr int32_t kCapAboveThreshold = 6;

    // The scene window: its timer clock drives the cursor animations. May be
    // null (nothing animates then).
    explicit hxCCursorManager(hxIWindow* scene);
    ~hxCCursorManager();
    hxCCursorManager(const hxCCursorManager&) = delete;
    hxCCursorManager& operator=(const hxCCursorManager&) = delete;

    // The eight kind cursors, then the nine direction cursors.
    void actionCursorsLoad();
    void navigationCursorsLoad();

    // A missed click: the counter grows up to the cap.
    void missRecord();
    // Every timer tick: one step down per interval while above the
    // threshold, then cleared at once.
    void missDecay();
    // Every timer tick after missDecay: enters or leaves the crazy cursor
    // and its warning window.
    void crazyWarningUpdate();
    // After the GUI's children drew; nothing with the default cursor.
    void draw();

    // The cursor choice's one way to set a cursor. A change of kind (for
    // navigation, of kind or direction) hides the system pointer and stores
    // both. The default kind shows the system pointer instead and clears the
    // direction, when it was not the default already.
    void cursorSet(int32_t kind, int32_t direction);

    // The scene's cursor reset: shows the system pointer and asks the GUI's
    // next tick for resetRequestHandle, which hides it again unless the
    // cursor is the default one.
    void resetRequestSet();
    void resetRequestHandle();

    // True while the trick-or-treat cursor shows one of its treat frames.
    bool treatShowingGet();

    // Pieces of the above, open for tests.
    void crazyWarningShow();
    void crazyWarningHide();
    void cursorPlace();

    hxKeyframeTable pulseKeys;
    int32_t decayInterval = kExpertDecayMs;
    int32_t threshold = kExpertThreshold;
    int32_t cap = kExpertThreshold + kCapAboveThreshold;
    int32_t missCount = 0;
    // Engine ms of the last miss; 0 means none.
    uint32_t lastMissTime = 0;
    hxKeyframeTable jitterX;
    hxKeyframeTable jitterY;
    hxIWindow* scene;
    bool resetRequest = false;
    int32_t direction = kDirectionNone;
    int32_t kind = kKindDefault;
    std::vector<std::shared_ptr<hxIAnimatedSprite>> kindCursors;
    std::vector<std::shared_ptr<hxIAnimatedSprite>> directionCursors;

private:
    void cursorLoad(const hxStr& fileName, std::vector<std::shared_ptr<hxIAnimatedSprite>>& list);
    void difficultyRead();
};
