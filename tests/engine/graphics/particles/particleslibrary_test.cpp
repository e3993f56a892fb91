/*
 * Checks the Lua library that particle scripts are written against. Most tests evaluate short
 * snippets in a particle system's own script state and compare the result as text: operators on
 * values build command tables, while helpers return plain numbers or functions. The last test
 * loads the library into bare Lua states to show what it needs beforehand.
 */
#include "engine/graphics/particles/particleslibrary.h"
#include "tests/engine/graphics/particles/particletestkit.h"

#include <gtest/gtest.h>

using namespace ZB50;

class ParticleLibraryTest : public particletest::ParticleTest {};

TEST_F(ParticleLibraryTest, GlobalsAndExpressionValues) {
    TLuaParticleSystem system;
    // Results are compared as text, so joined fields run together: pColor[4] becomes an index
    // command with offset 5 and width 4, read as index54. fGreater(1, 2) is expressed as fLess
    // with the operands swapped, which makes its first parameter 2.
    struct Case {
        const char* expr;
        const char* expect;
    } cases[] = {
        {"return kBlendNormal .. kBlendOpaque .. kBlendAdditiveAlpha .. kBlendSubtractive .. "
         "kBlendMultiplicative",
         "01234"},
        {"return kBlendMode", "blendmode"},
        {"return (pPosition + Vec2(1, 2)).cmd", "add"},
        {"return (2 * pScale).cmd", "mul"},
        {"return (-pScale).cmd", "unm"},
        {"return (Vec2(1, 2) - pPosition).cmd", "sub"},
        {"return (Vec2(1, 2) / 2).cmd", "div"},
        {"return Vec2(1, 2)[3].cmd", "vindex"},
        {"return pColor[4].cmd .. pColor[4].params[1] .. pColor[4].params[2]", "index54"},
        {"return fGreater(1, 2).cmd .. fGreater(1, 2).params[1]", "fLess2"},
        {"return fGreaterEqual(1, 2).cmd", "fLessEqual"},
        {"return fTimeScale(pPosition).params[1] == pPosition", "true"},
        {"return getmetatable(Color(1, 1, 1, 1)) == ValueMT", "true"},
        {"local a, b = GetParticleMemberParts(pColor) return a .. ',' .. b", "5,4"},
        {"return GUI_Slider(3) + GUI_Select(4)", "7"},
        {"local r, g, b, a = GUI_ColorPick(1, 2, 3, 4) return r + g + b + a", "10"},
        {"return type(math.floor)", "function"},
        {"local n = RandomRange(3, 3) return n", "3"},
        {"local f = RandomFloat() return f >= 0 and f < 1", "true"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Eval(system, c.expr), c.expect) << c.expr;
}

TEST_F(ParticleLibraryTest, GeneratorAndTimeout) {
    TLuaParticleSystem system;
    // 50 particles a second in 12 ms steps: 1 s gives 50.
    EXPECT_EQ(Eval(system, "local g = NewParticleGenerator() local n = 0 "
                           "for i = 1, 250 do n = n + g(50, 4) end return n"),
              "50");
    EXPECT_EQ(Eval(system, "return ParticlesPerSecond ~= nil"), "true");
    // No rate gives nothing and does not poison later calls.
    EXPECT_EQ(Eval(system, "local g = NewParticleGenerator() local a = g(0, 100) local b = g(10, 1000) "
                           "return a .. ',' .. b"),
              "0,10");
    EXPECT_EQ(Eval(system, "local t = NewTimeout(1) local r = '' "
                           "for i = 1, 4 do r = r .. tostring(t(0.5)) .. ' ' end return r"),
              "false false false true ");
}

TEST_F(ParticleLibraryTest, LibraryRunsFromItsCompiledForm) {
    // A bare state stands in for a particle system, so the test must supply the ParticleMemberMT
    // global itself before running the library.
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    lua_newtable(L);
    lua_setglobal(L, "ParticleMemberMT");
    EXPECT_TRUE(RunParticleLibrary(L));
    // A second run in the same state must succeed as well, with the first run's globals already in
    // place.
    EXPECT_TRUE(RunParticleLibrary(L));
    lua_getglobal(L, "CreateValue");
    EXPECT_TRUE(lua_isfunction(L, -1));
    lua_close(L);
    // Without the member metatable the library stops with an error and says so.
    L = luaL_newstate();
    luaL_openlibs(L);
    EXPECT_FALSE(RunParticleLibrary(L));
    // The failed run must leave the Lua stack balanced, with no error message left behind.
    EXPECT_EQ(lua_gettop(L), 0);
    lua_close(L);
}
