/*
 * Drives TScript from the outside and judges it by three things: the lines in the log, the height
 * of the Lua stack, and globals read back from the script's own state. Scripts are written to a
 * temporary asset tree with AddScript, then started with RunFile; a chunk that returns a function
 * leaves a coroutine behind, which OnTick resumes. While that coroutine waits, GetLuaState answers
 * its state and GetOwnState the main one, so the tests must choose the right one. The log grows
 * through a whole test, so later counts include earlier lines.
 */
#include "engine/platform/format.h"
#include "engine/platform/settings.h"
#include "engine/ui/luabinding.h"
#include "engine/ui/luaobjectwrapper.h"
#include "engine/ui/script.h"
#include "tests/engine/ui/scripttestkit.h"

#include <memory>

namespace {

using namespace ZB50;
using scripttest::Eval;
using scripttest::Global;

class ScriptTest : public scripttest::ScriptTest {};

// Text and integer arguments meet the engine's format tokens as the typed
// formatter's do, in turn or by number.
TEST(FormatTokenStringTest, TextAndIntegersThroughTheEngineTokens) {
    // A numbered token does not use up a turn: in "%1% is %d" the single argument 7 serves both
    // tokens. A token in turn with no argument left prints nothing, as "[%d]" gives "[]", and the
    // out-of-range %9% gives the first of its two arguments.
    struct Case {
        const char* format;
        std::vector<TTokenArgument> arguments;
        const char* expected;
    } const cases[] = {
        {"%s has %d items", {"bag", 3}, "bag has 3 items"},
        {"%2% before %1%", {"one", "two"}, "two before one"},
        {"%1% is %d", {7}, "7 is 7"},
        {"%05d|%-4s|", {42, "ab"}, "00042|ab  |"},
        {"[%d] 100%%", {}, "[] 100%"},
        {"%9%", {"first", 2}, "first"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(FormatTokenString(c.format, c.arguments).c_str(), c.expected) << c.format;
    // Each argument is converted for the token that meets it, as the typed formatter does.
    EXPECT_STREQ(FormatTokenString("%d of %s", {"text", 5}).c_str(),
                 FormatTyped("%d of %s", TString("text"), 5).c_str());
}

TEST_F(ScriptTest, RunFileFailsQuietlyForNoFile) {
    TScript script;
    // An empty name and a missing file are answered by the return value alone. The same missing
    // name behind "::" also writes one log line.
    EXPECT_FALSE(script.RunFile(""));
    EXPECT_FALSE(script.RunFile("scripts/missing.lua"));
    EXPECT_TRUE(LogLines().empty());
    EXPECT_FALSE(script.RunFile("::scripts/missing.lua"));
    EXPECT_EQ(LogLines().size(), 1u);
}

TEST_F(ScriptTest, TopLevelCodeThatReturnsAFunctionStartsACoroutine) {
    // The returned 5 is not a function, so this script is finished after its top level: no child,
    // and no next fire time.
    AddScript("scripts/plain.lua", "ran = 'plain' ; return 5");
    AddScript("scripts/main.lua", "return function() while true do step = (step or 0) + 1 ; "
                                  "coroutine.yield() end end");
    TScript script;
    lua_State* L = script.GetOwnState();
    // RunFile must bring the stack back to this height whether the chunk returned a number or a
    // function; otherwise each file run would leave a value behind.
    int top = lua_gettop(L);
    EXPECT_TRUE(script.RunFile("scripts/plain.lua"));
    EXPECT_EQ(Global(script, "ran"), "plain");
    EXPECT_EQ(lua_gettop(L), top);
    EXPECT_EQ(script.GetNextFireTime(), kTaskStopped);
    EXPECT_EQ(script.GetChild(), nullptr);

    EXPECT_TRUE(script.RunFile("scripts/main.lua"));
    EXPECT_EQ(lua_gettop(L), top);
    ASSERT_NE(script.GetChild(), nullptr);
    EXPECT_TRUE(script.GetChild()->IsThread());
    EXPECT_NE(script.GetNextFireTime(), kTaskStopped);
    EXPECT_TRUE(script.IsSuspended());
    // RunFile itself runs the coroutine up to its first yield, so step is 1 before any tick. Each
    // OnTick then resumes it once, and two ticks give 3.
    EXPECT_EQ(Global(script, "step"), "1");
    EXPECT_TRUE(script.OnTick());
    EXPECT_TRUE(script.OnTick());
    EXPECT_EQ(Global(script, "step"), "3");
}

TEST_F(ScriptTest, ACoroutineThatEndsOrFailsStopsTheTask) {
    AddScript("scripts/ends.lua", "return function() coroutine.yield() ; finished = true end");
    AddScript("scripts/fails.lua", "return function() coroutine.yield() ; error('in coroutine', 0) end");
    for (const char* name : {"scripts/ends.lua", "scripts/fails.lua"}) {
        // Each file gets a new script, so the child and fire time seen below belong to this run
        // and not to the one before.
        TScript script;
        ASSERT_TRUE(script.RunFile(name));
        EXPECT_NE(script.GetChild(), nullptr);
        // This one tick resumes past the yield and reaches the end or the error. OnTick answers
        // true in both cases; the stop shows in the missing child and in kTaskStopped.
        EXPECT_TRUE(script.OnTick());
        EXPECT_EQ(script.GetChild(), nullptr) << name;
        EXPECT_EQ(script.GetNextFireTime(), kTaskStopped) << name;
        // With the coroutine gone, GetLuaState must fall back to the main state, or callers would
        // keep working on a finished thread.
        EXPECT_EQ(script.GetLuaState(), script.GetOwnState());
    }
    // Both runs share one log, so this also shows that the normal end wrote no error. Level 0 in
    // error() keeps the file position out of the message.
    EXPECT_EQ(LogLinesStarting("Lua error"), std::vector<std::string>{"Lua error: in coroutine"});
}

// A script's error message can be any length: its line keeps 4 KB of it
// (3 KB from the start, 1 KB from the end) around a mark of what was cut,
// from a coroutine and from a script's top level.
TEST_F(ScriptTest, LongErrorMessagesMakeBoundedLines) {
    AddScript("scripts/top.lua", "error(string.rep('t', 1048576), 0)");
    AddScript("scripts/late.lua",
              "return function() coroutine.yield() ; error(string.rep('c', 1048576), 0) end");
    {
        TScript script;
        // The first script fails inside RunFile. The second yields before its error, so RunFile
        // succeeds and the failure comes with the tick.
        EXPECT_FALSE(script.RunFile("scripts/top.lua"));
        ASSERT_TRUE(script.RunFile("scripts/late.lua"));
        script.OnTick();
    }
    const std::vector<std::string> lines = LogLinesStarting("Lua error");
    // A failed check prints the log's size and not its text, which could be megabytes long if the
    // cut did not work.
    ASSERT_EQ(lines.size(), 2u) << LogText().size();
    // 1048576 bytes less the 4096 kept leaves 1044480 in the mark.
    const std::string cut = "... [cut: " + std::to_string(1048576 - 4096) + " bytes] ...";
    EXPECT_EQ(lines[0], "Lua error: " + std::string(3072, 't') + cut + std::string(1024, 't'));
    EXPECT_EQ(lines[1], "Lua error: " + std::string(3072, 'c') + cut + std::string(1024, 'c'));
}

TEST_F(ScriptTest, DoLuaStringReportsEachFailureOnce) {
    TScript script;
    lua_State* L = script.GetOwnState();
    // The script defines this hook as a global; DoLuaString calls it with the message of the parse
    // failure below, and the test reads it back from "reported".
    Eval(script, "function LuaErrorMessage(m) reported = m end");
    int top = lua_gettop(L);

    EXPECT_FALSE(script.DoLuaString("x = = 1"));
    std::vector<std::string> lines = LogLines();
    ASSERT_EQ(lines.size(), 2u); // one entry; its message holds a line break
    EXPECT_EQ(lines[0].rfind("DoLuaString x = = 1 Lua Error: ", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1], "\twhen parsing");
    EXPECT_NE(Global(script, "reported").find("when parsing"), std::string::npos);
    EXPECT_EQ(lua_gettop(L), top);

    EXPECT_FALSE(script.DoLuaString("error('at run time', 0)"));
    // Two lines from the parse failure and one from this run-time failure make three, so the error
    // was not logged a second time.
    EXPECT_EQ(LogLines().size(), 3u);
    EXPECT_EQ(LogLines().back(), "Lua error: at run time");
    EXPECT_EQ(lua_gettop(L), top);

    // Failures leave nothing behind on the stack, however many there are.
    for (int i = 0; i < 100; ++i)
        script.DoLuaString("error('again')");
    EXPECT_EQ(lua_gettop(L), top);

    // The last argument is the number of results to keep. They stay on the stack after the call,
    // and the caller has to remove them, as lua_settop does here.
    EXPECT_TRUE(script.DoLuaString("return 1, 2", -1, 2));
    EXPECT_EQ(lua_gettop(L), top + 2);
    lua_settop(L, top);
}

TEST_F(ScriptTest, RunFunctionAddsTheResultCountLineForManyResults) {
    TScript script;
    lua_State* L = script.GetLuaState();
    // The loaded function has to be on top of the stack before RunFunction is called, followed by
    // its arguments if there are some.
    luaL_loadstring(L, "error('two wanted', 0)");
    EXPECT_EQ(script.RunFunction(0, 2), LUA_ERRRUN);
    lua_pop(L, 1);
    // Both numbers in the second line are 2 for different reasons: two results were asked for, and
    // LUA_ERRRUN has the value 2.
    EXPECT_EQ(LogLines(), (std::vector<std::string>{
                              "Lua error: two wanted",
                              "TScript::RunFunction failure. Too many return results? (2, FAILURE CODE 2)"}));
}

TEST_F(ScriptTest, PackagePathIsAppliedOnlyWhenItChanges) {
    TScript script;
    EXPECT_STREQ(script.GetPackagePath().c_str(), kDefaultScriptSearchPath);
    EXPECT_EQ(Eval(script, "return package.path"), kDefaultScriptSearchPath);
    Eval(script, "package.path = 'changed by the script'");
    // The new path is compared with the one last set through TScript, not with what package.path
    // holds now. Setting the same path again therefore leaves the script's own change in place.
    script.SetPackagePath(kDefaultScriptSearchPath);
    EXPECT_EQ(Eval(script, "return package.path"), "changed by the script");
    script.SetPackagePath("other/?.lua");
    EXPECT_EQ(Eval(script, "return package.path"), "other/?.lua");
}

TEST_F(ScriptTest, StandardGlobals) {
    TScript script;
    Eval(script, "holed = { n = 0, 1, 2, 3 } ; holed[2] = nil");
    // Lua leaves the length of a table with holes open, so it is asserted first: the next two
    // checks need it to be 3.
    ASSERT_EQ(Eval(script, "return #holed"), "3");
    // toparams goes by the length and not by the field n, which is 0 here, and it passes the hole
    // on as nil. A value that is not a table gives no results.
    EXPECT_EQ(Eval(script, "return select('#', toparams(holed))"), "3");
    EXPECT_EQ(Eval(script, "local a, b, c = toparams(holed) ; return tostring(b) .. c"), "nil3");
    EXPECT_EQ(Eval(script, "return select('#', toparams(7))"), "0");
    // Both closures are made before either is called, so bound arguments kept in one common place
    // would show up as "c+d c+d".
    EXPECT_EQ(Eval(script, R"(
        local function join(a, b) return a .. '+' .. b end
        local f, g = GetClosure(join, 'a', 'b'), GetClosure(join, 'c', 'd')
        return f() .. ' ' .. g())"),
              "a+b c+d");
    EXPECT_EQ(Eval(script, "return DebugOut('anything')"), "nil");
    EXPECT_EQ(Eval(script, "return Dumptable == DumpTable and type(_SCRIPT)"), "userdata");
    // The second argument is the starting indent in spaces, and each nested level adds two. At
    // indent 12 the contents are replaced by "...", so the depth is bounded.
    EXPECT_EQ(Eval(script, "return _Internal_DumpTable({ a = { b = 1 } }, 2)"),
              "  a -> {\n    b -> 1\n  }\n");
    EXPECT_EQ(Eval(script, "return _Internal_DumpTable({ 1 }, 12)"), "            ...\n");
    // A table that contains itself must not make the dump run without end.
    EXPECT_EQ(Eval(script, "local t = {} ; t.self = t ; DumpTable(t) ; return 'ok'"), "ok");
    EXPECT_TRUE(LogLines().empty());
}

TEST_F(ScriptTest, TheJitFollowsTheNojitSetting) {
    {
        TScript script;
        EXPECT_EQ(Eval(script, "return type(jit)"), "table");
    }
    // The setting is read once and then remembered, so this change has no effect until
    // ResetJitSwitch makes the next script read it again.
    SetSetting("nojit", "1");
    {
        TScript script; // the switch was read once already
        EXPECT_EQ(Eval(script, "return type(jit)"), "table");
    }
    ResetJitSwitch();
    TScript script;
    EXPECT_EQ(Eval(script, "return type(jit)"), "nil");
    // Ordinary Lua code still has to run without the jit table: 1000 x 1001 / 2 is 500500.
    EXPECT_EQ(Eval(script, "return (function() local s = 0 for i = 1, 1000 do s = s + i end return s end)()"),
              "500500");
    ClearSettings();
}

TEST_F(ScriptTest, GlobalsAndPops) {
    TScript script;
    script.SetGlobalString("greeting", "hello");
    EXPECT_EQ(Global(script, "greeting"), "hello");
    EXPECT_EQ(script.GetGlobalTable("greeting"), nullptr);
    Eval(script, "colour = { 0.5, 1, nil, 'x' }");
    // The caller owns the table object it gets, so it is held in a unique_ptr here. A global that
    // is not a table gives null, as above.
    std::unique_ptr<TLuaTable> table(script.GetGlobalTable("colour"));
    ASSERT_NE(table, nullptr);
    EXPECT_DOUBLE_EQ(table->GetNumberAt(2, 0), 1.0);

    lua_State* L = script.GetLuaState();
    int top = lua_gettop(L);
    lua_getglobal(L, "colour");
    // The nil in third place and the text in fourth both read as 0, so a short or mixed table
    // still gives a full vector.
    TVec4 v = script.PopVector4();
    EXPECT_FLOAT_EQ(v.x, 0.5f);
    EXPECT_FLOAT_EQ(v.y, 1.0f);
    EXPECT_FLOAT_EQ(v.z, 0.0f);
    EXPECT_FLOAT_EQ(v.w, 0.0f);
    lua_pushnumber(L, 12);
    EXPECT_STREQ(script.PopString().c_str(), "12");
    lua_pushboolean(L, 1);
    EXPECT_STREQ(script.PopString().c_str(), "");
    // PopVector4 and both PopString calls each took their value off, including the boolean that
    // gave an empty string.
    EXPECT_EQ(lua_gettop(L), top);
}

// A binding that calls back into Lua while it still uses its table argument.
struct TNestedCaller {
    // Not owned; it has to be set before Lua can call Use, which goes through it without a check.
    TScript* script = nullptr;
    std::string seen;
    void Use(TLuaTable* table) {
        // A nested run must not free the table this call was given.
        script->DoLuaString("nested = true");
        // Reads after the nested run on purpose: "gone" instead of "kept" would mean that the
        // table's contents were lost.
        seen = table->GetString("v", "gone").c_str();
    }
};

TEST_F(ScriptTest, OwnedTablesLiveUntilTheNextOutermostCall) {
    TScript script;
    TNestedCaller caller;
    caller.script = &script;
    BindMember(script.GetOwnState(), "Use", &caller, &TNestedCaller::Use);
    EXPECT_TRUE(script.DoLuaString("Use({ v = 'kept' })"));
    EXPECT_EQ(caller.seen, "kept");
    // The nested DoLuaString freed nothing, and the end of the outer call did not either. The
    // table goes when the next outermost call is made, which brings the count to 0.
    EXPECT_EQ(script.GetOwnedObjectCount(), 1u);
    EXPECT_TRUE(script.DoLuaString("x = 1"));
    EXPECT_EQ(script.GetOwnedObjectCount(), 0u);
}

TEST_F(ScriptTest, CallsWhileTheCoroutineWaitsRunOnTheScriptsOwnState) {
    AddScript("scripts/main.lua", "return function() while true do coroutine.yield() end end");
    TScript script;
    ASSERT_TRUE(script.RunFile("scripts/main.lua"));
    ASSERT_TRUE(script.IsSuspended());
    // From here on values are pushed and read on the waiting coroutine's stack, although the code
    // itself runs on the main state.
    lua_State* co = script.GetLuaState();
    ASSERT_NE(co, script.GetOwnState());
    int top = lua_gettop(co);

    // The base script hands nothing to the coroutine: the call runs at once.
    EXPECT_TRUE(script.DoLuaString("return coroutine.running() == nil and 'main' or 'coroutine'", -1, 1));
    EXPECT_STREQ(lua_tostring(co, -1), "main");
    lua_pop(co, 1);
    luaL_loadstring(co, "return ...");
    lua_pushnumber(co, 1);
    lua_pushnumber(co, 2);
    // The function and its two arguments are taken from the coroutine's stack and the two results
    // are put back there, so the height ends at top + 2.
    EXPECT_EQ(script.RunFunction(2, 2), 0);
    EXPECT_EQ(lua_gettop(co), top + 2);
    EXPECT_EQ(lua_tonumber(co, -1), 2);
    // Clears the results before the tick, so the coroutine is resumed with the stack it had when
    // it yielded.
    lua_settop(co, top);
    EXPECT_TRUE(script.IsSuspended());
    EXPECT_TRUE(script.OnTick());
    EXPECT_TRUE(script.IsSuspended());
}

TEST_F(ScriptTest, AliveFlagFallsWithTheScript) {
    std::shared_ptr<const bool> alive;
    {
        TScript script;
        // The flag is held through a shared pointer and so outlives the script, which lets a
        // holder ask whether the script still exists without touching it.
        alive = script.GetAliveFlag();
        EXPECT_TRUE(*alive);
        EXPECT_EQ(TScript::FromState(script.GetOwnState()), &script);
    }
    EXPECT_FALSE(*alive);
}

} // namespace
