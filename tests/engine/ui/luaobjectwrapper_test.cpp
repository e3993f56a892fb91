/*
 * Checks the handles that let C++ hold Lua tables and functions. A handle takes the value on top
 * of a stack and anchors it, so the value lives as long as the handle; its getters read fields
 * with defaults and leave the stack as they found it. Many tests build a handle from an
 * expression, then read, call or drop it. The last two reach handles through window styles.
 */
#include "engine/ui/luaobjectwrapper.h"
#include "engine/ui/luastyletable.h"
#include "tests/engine/ui/scripttestkit.h"

#include <memory>

namespace {

using namespace ZB50;

class LuaObjectWrapperTest : public scripttest::ScriptTest {
protected:
    // A handle on the value of a Lua expression.
    template <class T> std::unique_ptr<T> Make(const std::string& expression) {
        lua_State* L = script.GetOwnState();
        std::string source = "return " + expression;
        EXPECT_EQ(luaL_loadbuffer(L, source.data(), source.size(), "make"), 0);
        // Leaves the value on the stack for the constructor below to take.
        EXPECT_EQ(lua_pcall(L, 0, 1, 0), 0);
        return std::make_unique<T>(L);
    }

    // Whether a value registered in the weak table survived a full collection.
    bool Survives(const char* key) {
        lua_State* L = script.GetOwnState();
        // Without a full collection first, an unreferenced value could still sit in the weak
        // table.
        lua_gc(L, LUA_GCCOLLECT, 0);
        return scripttest::Eval(script, std::string("return weak['") + key + "'] ~= nil") == "true";
    }

    TScript script;
};

TEST_F(LuaObjectWrapperTest, GettersLeaveTheStackAndConvertLikeLua) {
    auto table = Make<TLuaTable>("{ s = 'text', n = 12.5, i = 7, b = false, t = { 1 }, "
                                 "f = function() end, [1] = 'one', [2] = 3 }");
    lua_State* anchor = table->GetLuaState();
    int top = lua_gettop(anchor);

    EXPECT_STREQ(table->GetString("s", "d").c_str(), "text");
    EXPECT_STREQ(table->GetString("i", "d").c_str(), "7");
    // The default is for missing fields only: a boolean that is present reads as an empty string,
    // and below, text that is no number reads as 0.
    EXPECT_STREQ(table->GetString("b", "d").c_str(), "");
    EXPECT_STREQ(table->GetString("missing", "d").c_str(), "d");
    EXPECT_STREQ(table->GetStringAt(1, "d").c_str(), "one");
    EXPECT_STREQ(table->GetStringAt(2, "d").c_str(), "3");
    EXPECT_STREQ(table->GetStringAt(9, "d").c_str(), "d");
    EXPECT_DOUBLE_EQ(table->GetNumber("n", -1), 12.5);
    EXPECT_DOUBLE_EQ(table->GetNumber("s", -1), 0.0);
    EXPECT_DOUBLE_EQ(table->GetNumber("missing", -1), -1.0);
    EXPECT_DOUBLE_EQ(table->GetNumberAt(2, -1), 3.0);
    EXPECT_FALSE(table->GetBool("b", true));
    EXPECT_TRUE(table->GetBool("missing", true));
    // Only the keys 1 and 2 count; the named fields do not.
    EXPECT_EQ(table->GetLength(), 2);

    // The getter returns a new handle that the caller must delete.
    std::unique_ptr<TLuaFunction> f(table->GetFunction("f"));
    EXPECT_NE(f, nullptr);
    EXPECT_EQ(std::unique_ptr<TLuaFunction>(table->GetFunction("t")), nullptr);
    EXPECT_EQ(std::unique_ptr<TLuaTable>(table->GetTableAt(1)), nullptr);
    // A missing field pushes nothing, so there is nothing to pop; a found one adds one value that
    // the caller removes.
    EXPECT_FALSE(table->PushField("missing"));
    EXPECT_EQ(lua_gettop(anchor), top);
    EXPECT_TRUE(table->PushField("s"));
    EXPECT_EQ(lua_gettop(anchor), top + 1);
    lua_pop(anchor, 1);
}

TEST_F(LuaObjectWrapperTest, ColoursDefaultPerChannel) {
    auto table = Make<TLuaTable>("{ { 0.5, 0.25 }, 'not a table' }");
    TColor fallback(0.1f, 0.2f, 0.3f, 0.4f);
    // Red and green come from the table; blue and alpha are absent there and keep the fallback's
    // 0.3 and 0.4.
    TColor c = table->GetColorAt(1, fallback);
    EXPECT_FLOAT_EQ(c.r, 0.5f);
    EXPECT_FLOAT_EQ(c.g, 0.25f);
    EXPECT_FLOAT_EQ(c.b, 0.3f);
    EXPECT_FLOAT_EQ(c.a, 0.4f);
    c = table->GetColorAt(2, fallback);
    EXPECT_FLOAT_EQ(c.r, 0.1f);
    c = table->GetColorAt(3, fallback);
    EXPECT_FLOAT_EQ(c.a, 0.4f);
}

TEST_F(LuaObjectWrapperTest, ANonTableReadsAsEmpty) {
    for (const char* value : {"nil", "42", "'text'", "function() end"}) {
        auto table = Make<TLuaTable>(value);
        EXPECT_FALSE(table->IsTable()) << value;
        EXPECT_STREQ(table->GetString("x", "d").c_str(), "d") << value;
        EXPECT_DOUBLE_EQ(table->GetNumberAt(1, 5), 5.0) << value;
        EXPECT_EQ(table->GetLength(), 0) << value;
        EXPECT_FALSE(table->PushIndex(1)) << value;
    }
}

TEST_F(LuaObjectWrapperTest, AHandleKeepsItsValueAliveForItsLifetime) {
    scripttest::Eval(script, "weak = setmetatable({}, { __mode = 'v' })");
    // The function keeps t local, so after it returns the handles hold the sole strong references
    // and weak.a shows whether they are enough.
    auto held = Make<TLuaTable>("(function() local t = {} ; weak.a = t ; return t end)()");
    auto copy = std::make_unique<TLuaTable>(*held);
    // The unheld counterpart: b must vanish, or the checks on a would prove nothing.
    scripttest::Eval(script, "(function() weak.b = {} end)()");
    EXPECT_FALSE(Survives("b"));
    held.reset();
    EXPECT_TRUE(Survives("a")); // the copy anchors it under its own address
    copy.reset();
    EXPECT_FALSE(Survives("a"));
}

TEST_F(LuaObjectWrapperTest, AHandleMadeInACoroutineOutlivesIt) {
    lua_State* L = script.GetOwnState();
    lua_State* co = lua_newthread(L);
    // Pops the thread and anchors it in the registry until the reference is dropped below.
    int ref = luaL_ref(L, LUA_REGISTRYINDEX);
    lua_newtable(co);
    lua_pushstring(co, "kept");
    lua_setfield(co, -2, "v");
    // The handle must not keep using the coroutine's stack, which is collected before the table is
    // read.
    auto table = std::make_unique<TLuaTable>(co);
    luaL_unref(L, LUA_REGISTRYINDEX, ref);
    lua_gc(L, LUA_GCCOLLECT, 0); // the coroutine is gone
    EXPECT_STREQ(table->GetString("v", "").c_str(), "kept");
}

TEST_F(LuaObjectWrapperTest, FunctionCallsReportErrorsThroughAlert) {
    // Level 0 leaves out the position, so the log line is exactly "Lua error: boom".
    auto fails = Make<TLuaFunction>("function() error('boom', 0) end");
    EXPECT_NE(fails->Call(), 0);
    auto setsGlobal = Make<TLuaFunction>("function() called = 'yes' ; return 4 end");
    lua_State* results = nullptr;
    // Asks for one result, which stays on the stack of the returned state until the caller pops
    // it.
    EXPECT_EQ(setsGlobal->Call(1, &results), 0);
    ASSERT_NE(results, nullptr);
    EXPECT_EQ(lua_tonumber(results, -1), 4);
    lua_pop(results, 1);
    EXPECT_EQ(scripttest::Global(script, "called"), "yes");
    auto notAFunction = Make<TLuaFunction>("{}");
    // Calling a table fails without a log line, so the list below holds one entry.
    EXPECT_EQ(notAFunction->Call(), LUA_ERRRUN);
    EXPECT_EQ(LogLinesStarting("Lua error: "), std::vector<std::string>{"Lua error: boom"});
}

TEST_F(LuaObjectWrapperTest, StatesWithoutAScriptCallDirectly) {
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    lua_pushcfunction(L, LuaAlert);
    lua_setglobal(L, "_ALERT");
    luaL_dostring(L, "return function() error('plain', 0) end");
    {
        // The block ends the handle's life before lua_close, as dropping its anchor still needs
        // the state.
        TLuaFunction f(L);
        EXPECT_NE(f.Call(), 0);
        lua_pushnumber(L, 1);
        TLuaTable* table = LuaToTable(L, -1);
        lua_pop(L, 1);
        // False means the handle was not taken over, so it stays the caller's to delete.
        EXPECT_FALSE(AutoReleaseTable(table)); // no script owns the state
        delete table;
    }
    lua_close(L);
    EXPECT_EQ(LogLinesStarting("Lua error: "), std::vector<std::string>{"Lua error: plain"});
}

} // namespace

namespace {

using namespace ZB50;

// Styles hand out their tables and functions as handles, following the
// default style and Lua's metatables like every other getter.
TEST_F(LuaObjectWrapperTest, StyleTablesAndFunctionsComeBackAsHandles) {
    // The style gets onClick through its metatable and onShow only from the default style; steps
    // of 1 and 10 tell in the sum which ones ran.
    ASSERT_TRUE(script.DoLuaString("calls = 0\n"
                                   "gCurrentDefaultStyle = { onShow = function() calls = calls + 10 end }\n"
                                   "local base = { onClick = function() calls = calls + 1 end }\n"
                                   "style = setmetatable({ items = { 4, 5 }, n = 3 }, { __index = base })"));
    lua_State* L = script.GetOwnState();
    lua_getglobal(L, "style");
    TWindowStyle style = MakeWindowStyle(L, -1);
    lua_pop(L, 1);
    int top = lua_gettop(L);

    std::unique_ptr<TLuaTable> items(style.GetTable("items"));
    ASSERT_NE(items, nullptr);
    EXPECT_EQ(items->GetLength(), 2);
    EXPECT_EQ(items->GetNumberAt(2, 0), 5);
    // A number is no table: a field of the wrong kind gives null like a missing one.
    EXPECT_EQ(style.GetTable("n"), nullptr);
    EXPECT_EQ(style.GetTable("absent"), nullptr);

    std::unique_ptr<TLuaFunction> click(style.GetFunction("onClick")); // through "__index"
    std::unique_ptr<TLuaFunction> show(style.GetFunction("onShow"));   // from the default style
    ASSERT_NE(click, nullptr);
    ASSERT_NE(show, nullptr);
    EXPECT_EQ(style.GetFunction("items"), nullptr);
    EXPECT_EQ(style.GetFunction("absent"), nullptr);
    EXPECT_EQ(click->Call(), 0);
    EXPECT_EQ(show->Call(), 0);
    EXPECT_EQ(scripttest::Global(script, "calls"), "11");
    EXPECT_EQ(lua_gettop(L), top);
}

// A style built in code has no script values behind it.
TEST(WindowStyleHandles, PlainTablesGiveNone) {
    auto inner = std::make_shared<TStyleMap>();
    auto style = std::make_shared<TStyleMap>();
    // The field is marked as a function but has no Lua value to build a handle from.
    style->Set("t", TStyleValue::Table(inner)).Set("f", TStyleValue::Other(kStyleFunction));
    TWindowStyle ws(style);
    EXPECT_EQ(ws.GetTable("t"), nullptr);
    EXPECT_EQ(ws.GetFunction("f"), nullptr);
}

} // namespace
