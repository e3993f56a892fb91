#pragma once

// The collection HUD ("daysOfNimbrelUI"): a panel laid out by "gui2/gui2.lua"
// over the whole screen with one slot per collectable item (its image
// "img-<item>" and counter "txt-<item>") and the total in "score". A bonus
// item picked up in the scene sends a trail from the object to its slot; the
// panel slides into view for 5 s of the "Timer" clock, the slot blinks, and
// the counter and score grow. Hovering the panel slides it out as well.
//
// Counts and score live in the current user's preferences between scenes
// (-1: never written). The scene of the level finds the HUD by name.

#include "engine/ui/windowclass.h"
#include "helix/hxcwindowqf.h"
#include "helix/hxstr.h"
#include "helix/keyframetable.h"

#include <cstdint>
#include <memory>
#include <vector>

class CEphemeralMovingSprite;
class hxCPickableObject;
class hxIImage;
class hxISprite;
class hxIText;

class CDaysOfNimbrelUI : public hxCWindowQF {
    ZB_WINDOW_CLASS(CDaysOfNimbrelUI, hxCWindowQF)

public:
    static constexpr const char* kWindowName = "daysOfNimbrelUI";
    static constexpr const char* kLayoutScript = "gui2/gui2.lua";
    static constexpr const char* kBackgroundName = "gui2Bg";
    static constexpr const char* kScoreName = "score";
    static constexpr const char* kTrailScript = "gui2/collectionTrail.lua";
    static constexpr const char* kCollectSound = "audio/sfx/finddays.ogg";
    static constexpr int32_t kScreenWidth = 1024;
    static constexpr int32_t kScreenHeight = 768;
    static constexpr uint32_t kSlideMs = 5000;
    static constexpr uint32_t kSlideInMs = 500;
    static constexpr uint32_t kSlideOutMs = 4500;
    static constexpr uint32_t kBlinkMs = 75;
    // The collected slot blinks until then, then shows steadily.
    static constexpr uint32_t kBlinkEndMs = 2999;
    static constexpr uint16_t kTrailLifeMs = 2000;
    // A slot that reaches its target moves its image this far down.
    static constexpr int32_t kDoneDrop = 100;
    static constexpr int32_t kNeverWritten = -1;

    struct SItemSlot {
        std::shared_ptr<hxISprite> sprite;
        std::shared_ptr<hxIText> text;
        std::shared_ptr<hxIImage> image;
        int32_t count = 0;
        int32_t target = 0;
        hxStr name;
    };

    CDaysOfNimbrelUI();
    // Stores counts and score; enters the score in the high-score table
    // when this HUD raised it.
    ~CDaysOfNimbrelUI() override;

    bool mouseMoveHandle(const hxPoint& point) override;
    void initHandle(hxIWindowStyle& style) override;
    void postChildrenInitHandle(hxIWindowStyle& style) override;
    void postDrawHandle() override;

    // A bonus item was picked at the position: trail, slide, sound, count.
    void OnItemCollected(hxCPickableObject* object, const hxV3d& position);
    // "BNS-item3-1" is one item of slot "item3" (index 2).
    static int32_t ParseItemIndex(const hxStr& name);
    static int32_t ParseItemCount(const hxStr& name);
    void AddItemCount(const hxStr& name);
    void AddBonusScore(const hxStr& name);
    void ShowScore(int32_t value);
    // Every slot's stored count and the stored score become -1.
    void ResetSavedCounts();
    // Writes every slot's count and the score for the current player, not
    // committed: the caller's commit takes them together with the finds
    // that brought them. Nothing before the set-up has read them.
    void StoreCounts();
    // Enters a score this HUD raised in the high-score table, in the row of
    // the score it rose from; commits unless the caller's commit follows.
    void HiScoreStore(bool commit = true);
    std::shared_ptr<hxIImage> ItemImageGet(const hxStr& name);
    std::shared_ptr<hxIText> ItemTextGet(const hxStr& name);
    void CollectItemSlots(hxIWindowStyle& style);
    void SetupOnFirstDraw();
    void PlaceGlow();
    void UpdateSlide();
    void DrawSlots();

    int32_t score = 0;
    // The level has begun: hovering slides the panel from then on.
    bool active = false;
    std::shared_ptr<hxISprite> glowParent;
    std::shared_ptr<hxISprite> glowSprite;
    hxKeyframeTable blinkKeys;
    SItemSlot inFlight;
    std::vector<SItemSlot> slots;
    bool setupPending = true;
    bool hovering = false;
    bool collecting = false;
    // The "Timer" clock when the slide began; 0: none.
    uint32_t slideStart = 0;
    hxKeyframeTable slideKeys;
    std::shared_ptr<hxISprite> trailParent;
    std::unique_ptr<CEphemeralMovingSprite> collectionTrail;
    // The score read at set-up, the game's total before this scene, or the
    // one last entered since: its high-score row a higher score takes over.
    int32_t scoreAtStart = 0;

private:
    // The slot of the name's item number; null (with a warning) outside the
    // list.
    SItemSlot* SlotOf(const hxStr& name);
    std::shared_ptr<hxCWindowQF> BackgroundGet();
};
