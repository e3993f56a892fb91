#pragma once

// A message posted by a script: it anchors the script's message userdata in
// the Lua registry, so the TMessage that userdata owns lives until the
// wrapper is delivered and deleted. Delivery reads the held message.

#include "engine/ui/message.h"

struct lua_State;

namespace ZB50 {

// Registry metatable of message userdata; the script bindings register it
// with "__gc" (deletes the held message) and "__index" (reads its fields).
constexpr const char* kMessageMetatable = "qfMessageMetatable";

class TLuaMessageWrapper : public TMessage {
public:
    // Pops the message value on top of the stack and anchors it; type, name
    // and window are copied from the message it holds (when it holds one).
    // The state must outlive the wrapper.
    explicit TLuaMessageWrapper(lua_State* state);
    ~TLuaMessageWrapper() override;

    ZB_CLASS_IDENTITY(TLuaMessageWrapper, TMessage)

    // The message the anchored value holds, null when it is nil or no
    // message userdata; the stack is left as it was.
    TMessage* GetLuaMessage() const;
    // Pushes the anchored value (whatever the script posted) onto a thread
    // of the same Lua state.
    void PushValue(lua_State* target) const;

private:
    lua_State* mState;
};

// Pushes a new userdata of one pointer holding the message, with the
// metatable kMessageMetatable (none while that is not registered).
void PushMessageUserdata(lua_State* state, TMessage* message);

// The message held by the userdata at the index; null for nil and for any
// value that is not a message userdata (scripts may pass anything).
TMessage* ToMessage(lua_State* state, int index);

} // namespace ZB50
