#pragma once

// The framework's message. A view reads an engine message delivered to a
// window, during that delivery only: the hook bridge detaches the view when
// the hook returns, and a kept view then reads an empty message. A self
// message is a new engine message that game code sends with messageSend,
// which hands it to the engine to deliver and delete.

#include "engine/ui/message.h"
#include "helix/hxcomponentwrapper.h"
#include "helix/hximessage.h"

class hxCWindowQF;

class hxCMessageQF : public hxIComponentWrapper<ZB50::TMessage>, public hxIMessage {
public:
    // A view of the engine message (null: of nothing).
    explicit hxCMessageQF(ZB50::TMessage* message);
    // A self message of the generic type with the name; its source is the
    // engine window the given window stands for (none without one).
    explicit hxCMessageQF(const hxStr& name, hxCWindowQF* window = nullptr);

    int32_t typeGet() const override;
    hxStr nameGet() const override;

    // The engine message read: the wrapped one of a view, else the own one;
    // null for a detached view.
    ZB50::TMessage* engineMessageGet() { return targetGet(); }
    // Ends a view's access to the delivered message.
    void detach() { viewSet(nullptr); }
};
