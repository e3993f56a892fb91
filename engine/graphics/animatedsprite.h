#pragma once

// A sprite that shows an animated texture and owns one running animation
// instance; drawing the sprite advances the instance and shows the frame it
// chose. A timeline switch into another animation file hands the sprite that
// file's texture in the same draw.

#include "engine/graphics/animationinstance.h"
#include "engine/graphics/sprite.h"
#include "engine/platform/clock.h"

#include <cstdint>
#include <memory>

namespace ZB50 {

class TAnimatedTexture;

class TAnimatedSprite : public TSprite {
public:
    explicit TAnimatedSprite(int32_t layer);
    ~TAnimatedSprite() override;

    static std::shared_ptr<TAnimatedSprite> Create(int32_t layer);
    static TClassId GetClassId();

    const char* GetClassName() const override { return "TAnimatedSprite"; }
    bool IsKindOf(TClassId id) const override { return id == GetClassId() || TSprite::IsKindOf(id); }
    bool InheritsFrom(TClassId id) const override { return IsKindOf(id); }
    void Draw(const TDrawSpec& parentSpec, int32_t depth) override;
    TRect GetRect(const TDrawSpec& parentSpec, int32_t depth) override;
    bool HitTest(const TPoint& point, const TDrawSpec& parentSpec, int32_t alphaThreshold,
                 int32_t depth) override;
    void SetTexture(const TTexturePtr& texture) override;

    // Below -1 ignored; a frame the texture lacks is kept but not shown.
    virtual void SetFrame(int32_t frame);
    virtual int32_t GetFrame() const { return record->frame; }
    // The animated texture's frame count, 1 without one.
    virtual int32_t GetFrameCount();

    const std::shared_ptr<TAnimatedTexture>& GetAnimatedTexture() const { return record->animatedTexture; }
    const std::shared_ptr<TClock>& GetClock() const { return record->clock; }
    void SetClock(const std::shared_ptr<TClock>& clock);
    const std::shared_ptr<TAnimationInstance>& GetInstance() const { return record->instance; }

    // Plays the animated texture's timeline of that name (none: stops).
    void PlayAnimation(const TString& timeline);
    void StartAnimation(const std::shared_ptr<TAnimation>& animation);
    void StopAnimation();
    // The own instance runs, or (depth not 0) an animated child's does.
    bool IsAnimating(int32_t depth);

protected:
    bool GetTextureCorners(const TDrawSpec& combined, TVec2 corners[4]) override;

private:
    struct TRecord {
        int32_t frame = 0;
        std::shared_ptr<TAnimatedTexture> animatedTexture;
        std::shared_ptr<TAnimationInstance> instance;
        std::shared_ptr<TClock> clock;
    };
    std::unique_ptr<TRecord> record;
};

} // namespace ZB50
