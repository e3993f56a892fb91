#pragma once

// FX sprites as game code sees them. The object is an engine FX sprite by
// kind, but its own sprite part (with its own, never loaded particle system)
// only stands for it: every operation acts on the loaded FX sprite it holds.
// hxCFxAnimTaskQF stands for the global FX task without owning it; once that
// task has ended it does nothing.

#include "helix/hxcomponentwrapper.h"
#include "helix/hxifxsprite.h"
#include "helix/hxstr.h"
#include "helix/tfxsprite.h"
#include "helix/tfxspriteanimtask.h"

class hxCFxAnimTaskQF : public hxIBaseComponentWrapper<TFxSpriteAnimTask>, public hxIFxAnimTask {
public:
    explicit hxCFxAnimTaskQF(TFxSpriteAnimTask* task);

    // The task then runs on the clock's time; an empty clock stands for the
    // engine time.
    void start(std::shared_ptr<hxIClock> clock) override;
};

class hxCFxSpriteQF : public TFxSprite, public hxIFxSprite {
public:
    // Holds the FX sprite given (may be empty).
    explicit hxCFxSpriteQF(std::shared_ptr<TFxSprite> target);

    static ZB50::TClassId GetClassId();
    const char* GetClassName() const override { return "hxCFxSpriteQF"; }
    bool IsKindOf(ZB50::TClassId id) const override { return id == GetClassId() || TFxSprite::IsKindOf(id); }
    bool InheritsFrom(ZB50::TClassId id) const override { return IsKindOf(id); }

    // hxISpriteBase.
    void draw() override;
    void drawWithSpec(std::shared_ptr<hxIDrawSpec> spec) override;
    void* implGet() override;
    std::shared_ptr<ZB50::TSprite> engineSpriteGet() const override;

    // hxIFxSprite.
    bool linkedInGet() override;
    void orphan() override;
    bool doneGet() override;
    void restart() override;
    std::shared_ptr<hxIFxAnimTask> animTaskGet() override;
    hxV3d posGet() override;
    void posSet(const hxV3d& position) override;

    const std::shared_ptr<TFxSprite>& targetGet() const { return mTarget; }
    void targetSet(std::shared_ptr<TFxSprite> target) { mTarget = std::move(target); }

private:
    std::shared_ptr<TFxSprite> mTarget;
};

// A new FX sprite of the layer running the file; its script emits at the
// position until the sprite is first drawn.
std::shared_ptr<hxIFxSprite> hxFxSpriteCreate(int32_t layer, const hxStr& file, const hxPoint& position);
