#include "engine/ui/luasandbox.h"
#include "tests/engine/ui/scripttestkit.h"

#include <lua.hpp>
#include <string>

namespace {

using namespace ZB50;
using scripttest::Eval;

class LuaSandboxTest : public scripttest::ScriptTest {};

TEST_F(LuaSandboxTest, OnlyTheScriptLibrariesExist) {
    TScript script;
    const char* absent[] = {"return io",
                            "return os",
                            "return debug",
                            "return math",
                            "return package.loadlib",
                            "return package.cpath",
                            "return package.loaders[3]",
                            "return package.preload.ffi"};
    for (const char* probe : absent)
        EXPECT_EQ(Eval(script, probe), "nil") << probe;
    const char* present[] = {"return type(coroutine.yield)", "return type(string.format)",
                             "return type(table.insert)", "return type(require)"};
    for (const char* probe : present)
        EXPECT_EQ(Eval(script, probe), "function") << probe;
    EXPECT_EQ(Eval(script, "return type(package.loaded)"), "table");
    EXPECT_EQ(Eval(script, "return select(2, pcall(require, 'ffi')) ~= nil"), "true");
    EXPECT_EQ(Eval(script, "return (pcall(require, 'ffi'))"), "false");
}

TEST_F(LuaSandboxTest, ScriptNamesStayInsideTheAssetTree) {
    Write("secret.lua", "return 'host file'");
    AddScript("scripts/ok.lua", "return 'asset'");
    struct {
        const char* name;
        bool allowed;
    } const cases[] = {
        {"scripts/ok.lua", true},
        {"assets/scripts/ok.lua", true},
        {"../../etc/passwd", false},
        {"scripts/../../secret.lua", false},
        {"/etc/passwd", false},
        {"::secret.lua", false},
        {"user:secret.lua", false},
        {"common:x.lua", false},
        {"desktop:x.lua", false},
        {"buffer:", false},
        {"@0:0,10", false},
        {"", false},
        {"scripts\\..\\..\\secret.lua", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsScriptName(c.name), c.allowed) << c.name;

    TScript script;
    EXPECT_EQ(Eval(script, "return dofile('scripts/ok.lua')"), "asset");
    for (const char* name : {"../../etc/passwd", "::secret.lua", "/etc/passwd", "secret.lua"}) {
        std::string probe = std::string("return select(2, pcall(dofile, '") + name + "'))";
        std::string message = Eval(script, probe);
        EXPECT_NE(message.find("cannot open"), std::string::npos) << name << ": " << message;
        probe = std::string("return loadfile('") + name + "')";
        EXPECT_EQ(Eval(script, probe), "nil") << name;
    }
}

TEST_F(LuaSandboxTest, DofileAndLoadfileReadThroughTheFileSystem) {
    AddScript("scripts/values.lua", "local a, b = ... ; return 1, 2, a");
    AddScript("scripts/broken.lua", "return (");
    TScript script;
    EXPECT_EQ(Eval(script, "return select('#', dofile('scripts/values.lua'))"), "3");
    EXPECT_EQ(Eval(script, "local f = loadfile('scripts/values.lua'); return select(3, f('x'))"), "x");
    std::string message = Eval(script, "return select(2, loadfile('scripts/broken.lua'))");
    EXPECT_NE(message.find("scripts/broken.lua:1:"), std::string::npos) << message;
    EXPECT_EQ(Eval(script, "return select(2, loadfile())"), "loadfile needs a file name");
}

TEST_F(LuaSandboxTest, RequireSearchesThePackagePathOnce) {
    AddScript("scripts/lib/counter.lua", "count = (count or 0) + 1 ; return { name = ... }");
    AddScript("mods/plain.lua", "return nil");
    AddScript("scripts/bad.lua", "return (");
    TScript script;
    EXPECT_EQ(Eval(script, "return require('lib.counter').name"), "lib.counter");
    EXPECT_EQ(Eval(script, "require('lib.counter') ; return count"), "1");
    // A module that returns nothing is recorded as true.
    EXPECT_EQ(Eval(script, "package.path = 'mods/?.lua' ; return require('plain')"), "true");
    // A percent sign in a module name is text, not a pattern.
    std::string message = Eval(script, "return select(2, pcall(require, 'x%1'))");
    EXPECT_NE(message.find("no file 'mods/x%1.lua'"), std::string::npos) << message;
    script.SetPackagePath("scripts/?.lua");
    message = Eval(script, "return select(2, pcall(require, 'bad'))");
    EXPECT_NE(message.find("error loading module 'bad'"), std::string::npos) << message;
}

TEST_F(LuaSandboxTest, PackagePathIsStoredAsTextNeverRun) {
    TScript script;
    const char* path = "x';os=1;package.cpath='y?.lua";
    script.SetPackagePath(path);
    EXPECT_EQ(Eval(script, "return package.path"), path);
    EXPECT_EQ(Eval(script, "return os"), "nil");
    EXPECT_EQ(Eval(script, "return package.cpath"), "nil");
}

// LuaJIT runs a binary chunk unchecked (patched bytecode reads and writes any
// memory): every way a script loads code takes text only.
TEST_F(LuaSandboxTest, ScriptsLoadTextOnly) {
    std::string compiled;
    {
        lua_State* L = luaL_newstate();
        ASSERT_EQ(luaL_loadstring(L, "return 'compiled ran'"), 0);
        lua_dump(
            L,
            [](lua_State*, const void* bytes, size_t size, void* out) {
                static_cast<std::string*>(out)->append(static_cast<const char*>(bytes), size);
                return 0;
            },
            &compiled);
        lua_close(L);
    }
    ASSERT_FALSE(compiled.empty());
    AddScript("scripts/compiled.lua", compiled);
    AddScript("scripts/lib/compiledmod.lua", compiled);
    TScript script;
    script.SetPackagePath("scripts/?.lua");
    lua_State* L = script.GetOwnState();
    lua_pushlstring(L, compiled.data(), compiled.size());
    lua_setglobal(L, "code");

    EXPECT_EQ(Eval(script, "return string.dump"), "nil");
    // Each yields nil (a load refused) or false (a call that failed).
    const struct {
        const char* probe;
        const char* refusal;
    } refused[] = {
        {"return (loadstring(code))", "nil"},
        {"return (load(code))", "nil"},
        {"return (load(code, 'chunk', 'b'))", "nil"},
        {"local done; return (load(function() if not done then done = true; return code end end))", "nil"},
        {"return (loadfile('scripts/compiled.lua'))", "nil"},
        {"return (pcall(dofile, 'scripts/compiled.lua'))", "false"},
        {"return (pcall(require, 'lib.compiledmod'))", "false"},
    };
    for (const auto& c : refused)
        EXPECT_EQ(Eval(script, c.probe), c.refusal) << c.probe;
    EXPECT_FALSE(script.RunFile("scripts/compiled.lua"));
    // Text loads as before, by every way.
    EXPECT_EQ(Eval(script, "return loadstring('return 1 + 1')()"), "2");
    EXPECT_EQ(Eval(script, "return load('return 3')()"), "3");
}

TEST_F(LuaSandboxTest, CoroutineYieldsInsideAScriptItRuns) {
    AddScript("scripts/waits.lua", "step = 'before' ; coroutine.yield() ; step = 'after' ; return 'done'");
    AddScript("scripts/lib/waitmod.lua", "coroutine.yield() ; return 'module'");
    TScript script;
    EXPECT_EQ(Eval(script, R"(
        local co = coroutine.create(function()
            result = dofile('scripts/waits.lua')
            mod = require('lib.waitmod')
        end)
        assert(coroutine.resume(co))
        local first = step
        assert(coroutine.resume(co))
        assert(coroutine.resume(co))
        return first .. ' ' .. step .. ' ' .. result .. ' ' .. mod .. ' ' .. coroutine.status(co))"),
              "before after done module dead");
}

} // namespace
