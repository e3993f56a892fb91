#pragma once

// A clock that animations and tasks can run on.

#include <memory>

namespace ZB50 {
class TClock;
}

class hxIClock {
public:
    // The address of the held engine clock pointer.
    virtual void* implGet() = 0;
    // The held engine clock; empty for the platform's own time.
    virtual std::shared_ptr<ZB50::TClock> engineClockGet() const = 0;
    virtual ~hxIClock() = default;
};
