#pragma once

// An FX sprite without a particle system: it holds a plain engine sprite (so
// a parent sprite can adopt it) and notes what is done to it.

#include "engine/graphics/sprite.h"
#include "helix/hxiclock.h"
#include "helix/hxifxsprite.h"

#include <memory>

namespace scenetest {

class FakeFxAnimTask : public hxIFxAnimTask {
public:
    void start(std::shared_ptr<hxIClock> clock) override {
        ++starts;
        startedOn = std::move(clock);
    }
    int starts = 0;
    std::shared_ptr<hxIClock> startedOn;
};

class FakeFxSprite : public hxIFxSprite {
public:
    FakeFxSprite()
        : sprite(ZB50::TSprite::Create(0, ZB50::TTexturePtr())), task(std::make_shared<FakeFxAnimTask>()) {}

    void draw() override {}
    void drawWithSpec(std::shared_ptr<hxIDrawSpec>) override {}
    void* implGet() override { return &sprite; }
    std::shared_ptr<ZB50::TSprite> engineSpriteGet() const override { return sprite; }
    bool linkedInGet() override { return sprite->GetParent() != nullptr; }
    void orphan() override {}
    bool doneGet() override { return false; }
    void restart() override { ++restarts; }
    std::shared_ptr<hxIFxAnimTask> animTaskGet() override { return task; }
    hxV3d posGet() override { return position; }
    void posSet(const hxV3d& p) override { position = p; }

    ZB50::TSpritePtr sprite;
    std::shared_ptr<FakeFxAnimTask> task;
    hxV3d position;
    int restarts = 0;
};

} // namespace scenetest
