#pragma once

// A clock as game code sees it, holding a use of an engine clock; empty
// stands for the engine's own time.

#include "engine/platform/clock.h"
#include "helix/hxcomponentwrapper.h"
#include "helix/hxiclock.h"

class hxCClockQF : public hxIBaseComponentRefWrapper<std::shared_ptr<ZB50::TClock>>, public hxIClock {
public:
    explicit hxCClockQF(std::shared_ptr<ZB50::TClock> clock);

    void* implGet() override;
    std::shared_ptr<ZB50::TClock> engineClockGet() const override;
};
