/*
 * Checks the wrapper that carries a message made in Lua through the window manager's queue. A
 * message sits in Lua as userdata; the wrapper takes it from the stack, copies its type, name and
 * window, and keeps it from being collected until the wrapper is gone.
 */
#include "engine/ui/luamessagewrapper.h"
#include "tests/support/uitestkit.h"

#include <lua.hpp>

namespace ZB50::uitest {
namespace {

// A state with the message metatable whose "__gc" deletes the held message.
class LuaMessageTest : public UiFixture {
protected:
    LuaMessageTest() : L(luaL_newstate()) {
        luaL_newmetatable(L, kMessageMetatable);
        lua_pushcfunction(L, [](lua_State* s) -> int {
            // ToMessage gives null for a value that is no message, and deleting null does nothing.
            delete ToMessage(s, 1);
            return 0;
        });
        lua_setfield(L, -2, "__gc");
        lua_pop(L, 1);
    }
    ~LuaMessageTest() override {
        manager.DestroyAllWindows();
        // Closing runs "__gc" on what is left, which deletes the messages not collected before.
        lua_close(L);
    }
    lua_State* L;
};

TEST_F(LuaMessageTest, WrapperCopiesTheHeldMessageAndDeliversIt) {
    Probe* target = AddProbe(root, "target", TRect(0, 0, 10, 10));
    PushMessageUserdata(L, new TMessage(kUserMessageBase + 1, "scripted", target));
    auto* wrapper = new TLuaMessageWrapper(L);
    // The constructor pops the userdata, so only the wrapper's anchor keeps the message alive.
    EXPECT_EQ(lua_gettop(L), 0);
    EXPECT_EQ(wrapper->GetType(), kUserMessageBase + 1);
    EXPECT_STREQ(wrapper->GetName().c_str(), "scripted");
    EXPECT_EQ(wrapper->GetWindow(), target);
    EXPECT_EQ(TWindowManager::HeldMessage(wrapper), wrapper->GetLuaMessage());
    EXPECT_STREQ(wrapper->GetClassName(), "TLuaMessageWrapper");
    EXPECT_TRUE(wrapper->IsKindOf(TMessage::GetClassId()));

    manager.PostMessage(wrapper);
    manager.DispatchQueuedMessages();
    EXPECT_TRUE(Saw("target:message scripted"));
    EXPECT_EQ(script.messages, (std::vector<std::string>{"scripted"}));
    lua_gc(L, LUA_GCCOLLECT, 0); // the anchor is gone: the message is collected
}

TEST_F(LuaMessageTest, ScriptedQuitNowQuits) {
    PushMessageUserdata(L, new TMessage(kQuitNow));
    manager.PostMessage(new TLuaMessageWrapper(L));
    manager.DispatchQueuedMessages();
    EXPECT_EQ(platform.quits, (std::vector<int>{0}));
}

TEST_F(LuaMessageTest, ValuesThatAreNoMessageGiveNull) {
    lua_pushnil(L);
    EXPECT_EQ(ToMessage(L, -1), nullptr);
    lua_pop(L, 1);
    // The size alone must not be enough: without the metatable the block's bytes would be read as
    // a pointer.
    lua_newuserdata(L, sizeof(TMessage*)); // right size, no metatable
    EXPECT_EQ(ToMessage(L, -1), nullptr);
    lua_pop(L, 1);
    lua_pushstring(L, "text");
    TLuaMessageWrapper text(L);
    EXPECT_EQ(text.GetLuaMessage(), nullptr);
    EXPECT_EQ(text.GetType(), kGeneric);
    lua_pushnil(L);
    auto* nil = new TLuaMessageWrapper(L);
    // A wrapper without a message is still delivered, so the script sees one entry.
    manager.PostMessage(nil);
    manager.DispatchQueuedMessages();
    EXPECT_EQ(script.messages.size(), 1u);
}

} // namespace
} // namespace ZB50::uitest
