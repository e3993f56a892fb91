#pragma once

// Short-lived scene effects: an FX sprite shown for a while under a parent
// sprite and then taken away, ready to be shown again; and the moving kind,
// whose parent glides towards a target, slowing as it comes near.
//
// The owner keeps and draws the parent (and through it the effect) and calls
// Update once per frame. Times are engine milliseconds (hxIPlatform::timeGet).

#include "helix/hxvalues.h"

#include <cstdint>
#include <memory>

class hxIClock;
class hxIFxSprite;
class hxISprite;

class CEphemeralSprite {
public:
    static constexpr uint16_t kDefaultLife = 2000;

    // Starts the effect's FX task on the clock (the owner's timer clock).
    CEphemeralSprite(std::shared_ptr<hxIFxSprite> effect, std::shared_ptr<hxISprite> parent,
                     std::shared_ptr<hxIClock> clock);
    virtual ~CEphemeralSprite() = default;
    CEphemeralSprite(const CEphemeralSprite&) = delete;
    CEphemeralSprite& operator=(const CEphemeralSprite&) = delete;

    // Ends the run once the life has passed since the start.
    virtual void Update();

    // Hangs the effect under the parent and places the parent at the point,
    // or the effect itself when placeEffect is set. Started again while it
    // runs, it restarts at the new point.
    void Start(const hxPoint& point, bool placeEffect = false);
    // Takes the effect off the parent and rewinds its script.
    void Stop();
    bool IsRunning() const { return running; }

    uint16_t life = kDefaultLife;
    std::shared_ptr<hxIFxSprite> effect;
    // Engine ms of the start; 0 while idle.
    uint32_t startTime = 0;
    std::shared_ptr<hxISprite> parent;

protected:
    // Detaches and rewinds; the run is over.
    void Finish();

    // Beside startTime, so a start at engine time 0 still runs.
    bool running = false;
};

class CEphemeralMovingSprite : public CEphemeralSprite {
public:
    static constexpr uint16_t kMovingLife = 1400;
    // Share of the remaining way covered per second of frame time.
    static constexpr float kApproachPerSecond = 1.5f;

    CEphemeralMovingSprite(std::shared_ptr<hxIFxSprite> effect, std::shared_ptr<hxISprite> parent,
                           std::shared_ptr<hxIClock> clock);

    // Moves the parent towards the target, then ends the run as the base does.
    void Update() override;

    // Engine ms of the last step; the starter sets it to the start time.
    uint32_t lastUpdateTime = 0;
    hxV3d target;
};
