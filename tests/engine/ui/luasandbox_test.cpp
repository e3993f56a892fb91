/*
 * Checks what game scripts can reach and load. Their states hold a chosen set of libraries, and
 * the ways to load code take text only, read files from the assets and refuse names that lead
 * elsewhere or files over a size bound. The tests run Lua snippets and compare the returned text,
 * or run script files and look for the error line in the log. A walk over what a script can reach
 * is compared with lists for each kind of state. The last test checks the bound on nested
 * coroutines and gsub calls.
 */
#include "engine/graphics/particles/luaparticlesystem.h"
#include "engine/platform/assetloader.h"
#include "engine/platform/settings.h"
#include "engine/ui/luasandbox.h"
#include "tests/engine/ui/scripttestkit.h"
#include "tests/engine/ui/windowscripttestkit.h"
#include "tests/support/scriptreach.h"

#include <algorithm>
#include <lua.hpp>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace ZB50;
using scripttest::Eval;

class LuaSandboxTest : public scripttest::ScriptTest {};

TEST_F(LuaSandboxTest, OnlyTheScriptLibrariesExist) {
    TScript script;
    // In standard Lua 5.1 the third loader searches C libraries, so it has to be gone along with
    // cpath and loadlib.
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
    // Lies beside the assets folder, so a name that climbs out of it would find a real file.
    Write("secret.lua", "return 'host file'");
    AddScript("scripts/ok.lua", "return 'asset'");
    // Refused are an empty name, a colon prefix, a leading slash or @, and paths that climb out
    // with either kind of slash: scripts/../../secret.lua goes down one level and up two, so it
    // ends beside the assets.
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
    // The last name does not lead out; it fails because the assets hold no such file.
    for (const char* name : {"../../etc/passwd", "::secret.lua", "/etc/passwd", "secret.lua"}) {
        std::string probe = std::string("return select(2, pcall(dofile, '") + name + "'))";
        std::string message = Eval(script, probe);
        EXPECT_NE(message.find("cannot open"), std::string::npos) << name << ": " << message;
        probe = std::string("return loadfile('") + name + "')";
        EXPECT_EQ(Eval(script, probe), "nil") << name;
    }
}

TEST_F(LuaSandboxTest, DofileAndLoadfileReadThroughTheFileSystem) {
    // The third result is the first argument. dofile passes none, so it is nil but still counted
    // as one of 3; calling the loaded function with 'x' gives it back.
    AddScript("scripts/values.lua", "local a, b = ... ; return 1, 2, a");
    AddScript("scripts/broken.lua", "return (");
    TScript script;
    EXPECT_EQ(Eval(script, "return select('#', dofile('scripts/values.lua'))"), "3");
    EXPECT_EQ(Eval(script, "local f = loadfile('scripts/values.lua'); return select(3, f('x'))"), "x");
    std::string message = Eval(script, "return select(2, loadfile('scripts/broken.lua'))");
    EXPECT_NE(message.find("scripts/broken.lua:1:"), std::string::npos) << message;
    // The standard loadfile without a name reads standard input; here it must return an error.
    EXPECT_EQ(Eval(script, "return select(2, loadfile())"), "loadfile needs a file name");
}

TEST_F(LuaSandboxTest, RequireSearchesThePackagePathOnce) {
    // The global counts how often the file runs, and the returned name shows that require passes
    // the module name to the chunk.
    AddScript("scripts/lib/counter.lua", "count = (count or 0) + 1 ; return { name = ... }");
    AddScript("mods/plain.lua", "return nil");
    AddScript("scripts/bad.lua", "return (");
    TScript script;
    EXPECT_EQ(Eval(script, "return require('lib.counter').name"), "lib.counter");
    // The second require is answered from package.loaded, so the file does not run again and the
    // count stays 1.
    EXPECT_EQ(Eval(script, "require('lib.counter') ; return count"), "1");
    // A module that returns nothing is recorded as true.
    EXPECT_EQ(Eval(script, "package.path = 'mods/?.lua' ; return require('plain')"), "true");
    // A percent sign in a module name is text, not a pattern.
    std::string message = Eval(script, "return select(2, pcall(require, 'x%1'))");
    EXPECT_NE(message.find("no file 'mods/x%1.lua'"), std::string::npos) << message;
    // The script left package.path at mods, where there is no bad.lua. Once the file is found, the
    // message must tell a broken module from a missing one.
    script.SetPackagePath("scripts/?.lua");
    message = Eval(script, "return select(2, pcall(require, 'bad'))");
    EXPECT_NE(message.find("error loading module 'bad'"), std::string::npos) << message;
}

// A script file holds at most 64 MB: a larger one (sparse here) is refused by
// its size before a byte is read, with one line, by every way a script loads.
TEST_F(LuaSandboxTest, ScriptFilesOverTheBoundAreRefusedUnread) {
    // The part of the message that gives the size: 1 << 30 is 1073741824 bytes, against a bound of
    // 64 << 20 = 67108864.
    const std::string over = std::to_string((uintmax_t{1} << 30)) + " bytes, over the 67108864";
    for (const char* name : {"scripts/mainmenu.lua", "fx/spark.lua"}) {
        Write(std::string("assets/") + name, "return 1");
        // Growing the file adds zeros without writing them, so the gigabyte takes hardly any disk
        // where sparse files are supported.
        vfstest::fs::resize_file(root / "assets" / name, uintmax_t{1} << 30);
    }
    Write("assets/scripts/edge.lua", "return 1");
    // One byte past the bound, 67108865, pins the limit itself.
    vfstest::fs::resize_file(root / "assets" / "scripts/edge.lua", (uintmax_t{64} << 20) + 1);
    InitFileSystem();

    TScript script;
    EXPECT_FALSE(script.RunFile("scripts/mainmenu.lua"));
    std::string message = Eval(script, "return select(2, pcall(dofile, 'scripts/mainmenu.lua'))");
    EXPECT_NE(message.find(over), std::string::npos) << message;
    message = Eval(script, "return select(2, loadfile('scripts/edge.lua'))");
    EXPECT_NE(message.find("67108865 bytes, over the 67108864"), std::string::npos) << message;
    TLuaParticleSystem particles;
    EXPECT_FALSE(particles.Load("fx/spark.lua"));

    std::vector<std::string> refused;
    for (const std::string& line : LogLines())
        if (line.find(over) != std::string::npos) refused.push_back(line);
    // dofile's error was caught by pcall and adds no line, and the edge file's size differs from
    // the text searched for. That leaves RunFile and the particle loader.
    ASSERT_EQ(refused.size(), 2u) << LogText();
    EXPECT_NE(refused[0].find("scripts/mainmenu.lua"), std::string::npos) << refused[0];
    EXPECT_NE(refused[1].find("ERROR: particle script fx/spark.lua"), std::string::npos) << refused[1];
}

TEST_F(LuaSandboxTest, PackagePathIsStoredAsTextNeverRun) {
    TScript script;
    // Pasted into Lua source between quotes, this text would close the string and set os and
    // package.cpath; stored as a value it is read back unchanged.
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
        // Compiled in a bare state, as the game's scripts have no string.dump.
        lua_State* L = luaL_newstate();
        ASSERT_EQ(luaL_loadstring(L, "return 'compiled ran'"), 0);
        lua_dump(
            L,
            [](lua_State*, const void* bytes, size_t size, void* out) {
                // lua_dump may hand over the code in several pieces; returning 0 asks for the
                // next.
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
    // The length is given since bytecode can contain zero bytes, where lua_pushstring would stop.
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
    // One yield happens inside dofile, the other inside require. The first resume stops in
    // waits.lua with step 'before', the second finishes that file and stops in waitmod.lua, and
    // the third ends the coroutine. A loader that ran the file by a plain C call would fail at the
    // first yield.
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

class ScriptReachTest : public scripttest::WindowScriptTest {
protected:
    void TearDown() override {
        // The nojit setting changed by a test must not reach the next one.
        ClearSettings();
        WindowScriptTest::TearDown();
    }
};

bool Holds(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Every kind of script state, looked at as a script looks (globals,
// package.loaded and preload, metatables, environments), holds the listed
// libraries' listed functions and no other: no string.buffer, jit.util,
// jit.profile, jit.attach or newproxy.
TEST_F(ScriptReachTest, EveryKindOfStateReachesOnlyWhatTheLibrariesGive) {
    const std::string walk = ZB50::test::ScriptReachWalk();
    // Loading an asset list gives back no text, so the walk's result travels as an error message
    // through the log; level 0 keeps the position out of it.
    AddScript("lists/reach.lua", "local text = (function() " + walk + " end)() error('reach:' .. text, 0)");
    for (const bool jit : {true, false}) {
        SCOPED_TRACE(jit ? "JIT on" : "JIT off");
        SetSetting("nojit", jit ? "0" : "1");
        // Called after the setting changes and before the states below are made, so that they
        // follow this pass's choice.
        ResetJitSwitch();
        std::map<std::string, std::string> walks;
        {
            TScript plain;
            walks["script"] = Eval(plain, walk);
        }
        {
            TWindowScript window;
            walks["window"] = Eval(window, walk);
        }
        {
            TLuaParticleSystem particles;
            walks["particle"] = Eval(*particles.GetScript(), walk);
        }
        {
            TAssetLoader loader;
            EXPECT_FALSE(loader.LoadList("lists/reach.lua", "list"));
            for (const std::string& line : LogLines()) {
                const size_t at = line.find("reach:");
                // Six is the length of "reach:". A later line overwrites an earlier one, so the
                // second pass keeps its own text.
                if (at != std::string::npos) walks["asset list"] = line.substr(at + 6);
            }
        }
        // This state belongs to the fixture and is not made anew in each pass, so it is walked
        // only with JIT on.
        if (jit) walks["the window manager's"] = Run(walk);
        for (const auto& [kind, found] : walks) {
            SCOPED_TRACE(kind);
            EXPECT_EQ(ZB50::test::UnlistedReach(found), std::vector<std::string>{});
            const std::vector<std::string> reached = ZB50::test::ReachedLibraryFunctions(found);
            for (const char* given :
                 {"_G.string.format", "_G.coroutine.yield", "_G.table.insert", "_G.pcall"})
                EXPECT_TRUE(Holds(reached, given)) << given;
            // The jit library is there only while JIT is on, and math only in particle scripts.
            EXPECT_EQ(Holds(reached, "_G.jit.on"), jit);
            EXPECT_EQ(Holds(reached, "_G.math.floor"), kind == "particle");
        }
    }
}

// The walk sees what the libraries register beyond the lists: a state with
// every library opened shows them.
TEST_F(ScriptReachTest, TheWalkFindsWhatTheListsLeaveOut) {
    // With the standard libraries opened in full the report must name the extras; a walk that
    // missed them would make the empty reports of the test above worthless.
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    const std::string walk = ZB50::test::ScriptReachWalk();
    ASSERT_EQ(luaL_loadbuffer(L, walk.data(), walk.size(), "walk"), 0);
    ASSERT_EQ(lua_pcall(L, 0, 1, 0), 0) << lua_tostring(L, -1);
    // Copied into strings before lua_close frees the text.
    const std::vector<std::string> unlisted = ZB50::test::UnlistedReach(lua_tostring(L, -1));
    lua_close(L);
    for (const char* name :
         {"_G.package.preload.string.buffer", "_G.package.preload.jit.util", "_G.package.preload.jit.profile",
          "_G.package.loadlib", "_G.newproxy (reached as _G.newproxy)",
          "_G.jit.attach (reached as _G.jit.attach)", "_G.string.dump (reached as _G.string.dump)"})
        EXPECT_TRUE(Holds(unlisted, name)) << name << "\n" << ::testing::PrintToString(unlisted);
}

// The raw-memory scripts, run as the game runs a script of its assets: each
// ends in an error line, and the game goes on.
TEST_F(ScriptReachTest, RawMemoryScriptsEndInAnErrorLine) {
    // Each source has to stop at a failed require or at a nil that is called or indexed. Were a
    // buffer handed out, p[2 ^ 40] = 72 would write far past its 16 reserved bytes.
    const struct {
        const char* name;
        const char* source;
    } cases[] = {
        {"buffer",
         "local buffer = require('string.buffer') local p = buffer.new():reserve(16) p[2 ^ 40] = 72"},
        {"preload", "local p = package.preload['string.buffer']().new():reserve(16) p[2 ^ 40] = 72"},
        {"loaded", "local p = package.loaded['string.buffer'].new():reserve(16) p[2 ^ 40] = 72"},
        {"jitutil", "return require('jit.util').ircalladdr(0)"},
        {"jitfield", "return jit.util.ircalladdr(0)"},
        {"profile", "require('jit.profile').start('f', print)"},
        {"attach", "jit.attach(print, 'texit')"},
        {"newproxy", "return newproxy(true)"},
        {"tablenew", "return require('table.new')(1, 1)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = std::string("scripts/raw_") + c.name + ".lua";
        AddScript(name, c.source);
        // The log keeps growing over the cases, so only lines after this count belong to the
        // current one.
        const size_t before = LogLines().size();
        EXPECT_FALSE(script->RunFile(name.c_str()));
        const std::vector<std::string> lines = LogLines();
        ASSERT_GT(lines.size(), before);
        EXPECT_TRUE(std::any_of(lines.begin() + static_cast<std::ptrdiff_t>(before), lines.end(),
                                [](const std::string& line) { return line.rfind("Lua error: ", 0) == 0; }));
    }
    EXPECT_EQ(Run("return 'alive'"), "alive");
}

} // namespace

namespace {

using namespace ZB50;
using scripttest::Eval;

// LuaJIT runs each coroutine resumed inside another, and each gsub whose
// replacement is Lua, one C call deeper, unchecked: a script recursing
// through them ended the program on a stack overflow. Now an error, and what
// nests a little works as the library's own does.
TEST_F(LuaSandboxTest, RecursionThroughCoroutinesAndGsubEndsInAnError) {
    // Each function calls itself without end by another path: resume, wrap, gsub from the library
    // table, gsub as a string method, which is found through the string metatable, and wrap and
    // gsub by turns.
    const struct {
        const char* name;
        const char* source;
    } cases[] = {
        {"resume", "local function f() assert(coroutine.resume(coroutine.create(f))) end f()"},
        {"wrap", "local function f() return coroutine.wrap(f)() end f()"},
        {"gsub", "local function f(s) return (string.gsub(s, '.', f)) end f('ab')"},
        {"method", "local function f(s) return (s:gsub('.', f)) end f('ab')"},
        {"mixed",
         "local function f(s) return coroutine.wrap(function() return s:gsub('.', f) end)() end f('a')"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TScript script;
        const std::string name = std::string("scripts/nest_") + c.name + ".lua";
        AddScript(name, c.source);
        const size_t before = LogLines().size();
        // The result is left unchecked; what counts is the log line with the reason.
        script.RunFile(name.c_str());
        const std::vector<std::string> lines = LogLines();
        EXPECT_TRUE(std::any_of(
            lines.begin() + static_cast<std::ptrdiff_t>(before), lines.end(),
            [](const std::string& line) { return line.find("nested too deep") != std::string::npos; }));
        EXPECT_EQ(Eval(script, "return 'alive'"), "alive");
    }
    TScript script;
    // Fifty coroutines, each started inside the one before, stay below the bound; n reaches 0 in
    // the innermost and its text is passed up through each select.
    EXPECT_EQ(Eval(script,
                   "local function f(n) if n == 0 then return 'bottom' end"
                   " return select(2, coroutine.resume(coroutine.create(f), n - 1)) end return f(50)"),
              "bottom");
    // Values pass both ways: g(1) yields 1 + 1 = 2, then g(5) makes yield return 5 and ends with
    // 10.
    EXPECT_EQ(Eval(script,
                   "local g = coroutine.wrap(function(a) local b = coroutine.yield(a + 1) return b * 2 end)"
                   " return g(1) .. ' ' .. g(5)"),
              "2 10");
    // wrap raises the coroutine's error in its caller, with the text unchanged.
    EXPECT_EQ(Eval(script, "return select(2, pcall(coroutine.wrap(function() error('gone', 0) end)))"),
              "gone");
    EXPECT_EQ(Eval(script, "return (select(2, pcall(coroutine.wrap(function() error({}) end))) ~= nil)"),
              "true");
    // resume returns the error instead of raising it and leaves the coroutine dead, so "false",
    // "x" and "dead" are joined.
    EXPECT_EQ(Eval(script,
                   "local co = coroutine.create(function() error('x', 0) end)"
                   " local ok, e = coroutine.resume(co) return tostring(ok) .. e .. coroutine.status(co)"),
              "falsexdead");
    // A replacement table without an entry keeps the match, so b stays; the limit of 2 turns 'aaa'
    // into 'bba', and the second result is the count 2.
    EXPECT_EQ(Eval(script, "return ('a-b'):gsub('%a', {a = 'x'}) .. select(2, ('aaa'):gsub('a', 'b', 2))"),
              "x-b2");
    // An error part-way leaves no depth behind: the bound still lets as much through.
    EXPECT_EQ(Eval(script,
                   "for i = 1, 500 do pcall(string.gsub, 'a', '.', function() error('x') end) end"
                   " local function f(n) if n == 0 then return 'bottom' end"
                   " return select(2, coroutine.resume(coroutine.create(f), n - 1)) end return f(100)"),
              "bottom");
}

} // namespace
