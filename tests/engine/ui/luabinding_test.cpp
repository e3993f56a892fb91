/*
 * Checks the glue that lets Lua call C++ functions: arguments are converted to the parameter types
 * and results back to Lua values. The tests bind members of a recording target as globals, call
 * them from script text and read either the target's fields or the returned text. Wrong or missing
 * arguments turn into empty or zero values instead of errors.
 */
#include "engine/platform/format.h"
#include "engine/ui/luabinding.h"
#include "tests/engine/ui/scripttestkit.h"

#include <cmath>
#include <limits>

namespace {

using namespace ZB50;
using scripttest::Eval;

struct TTarget {
    std::string text;
    int32_t number = 0;
    float real = 0;
    bool flag = false;
    std::string tableField;

    void TakeText(const TString& t) { text = t.c_str(); }
    void TakeInt(int32_t n) { number = n; }
    void TakeFloat(float f) { real = f; }
    void TakeBool(bool b) { flag = b; }
    // The handle is usable even when the argument is a number: TakeTable(5) reads as a table
    // without the key and stores "none".
    void TakeTable(TLuaTable* t) { tableField = t->GetString("k", "none").c_str(); }
    // Above the int32_t range, so a result passed through a signed type would show as -1.
    uint32_t Unsigned() { return 0xFFFFFFFFu; }
    TString Join(const TString& a, int32_t b, bool c) { return FormatTyped("%s/%d/%d", a, b, c ? 1 : 0); }
    int Raw(lua_State* L) {
        lua_pushstring(L, "raw");
        // The count is taken after "raw" is pushed, hence the minus one: three arguments make a
        // top of 4 and give 3.
        lua_pushnumber(L, lua_gettop(L) - 1);
        return 2;
    }
};

int32_t Twice(int32_t n) {
    return 2 * n;
}

// The fraction is dropped, then the value wraps: 4294967296 + 5 leaves 5 and 2147483648 becomes
// the lowest int32_t. A NaN gives 0.
TEST(LuaNumberToInt32Test, TruncatesTowardZeroModulo32Bits) {
    struct {
        double in;
        int32_t out;
    } const cases[] = {
        {3.9, 3},
        {-3.9, -3},
        {4294967296.0 + 5, 5},
        {2147483648.0, std::numeric_limits<int32_t>::min()},
        {-1.0, -1},
        {std::nan(""), 0},
        {1e300, 0},
        {-1e300, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LuaNumberToInt32(c.in), c.out) << c.in;
}

class LuaBindingTest : public scripttest::ScriptTest {};

TEST_F(LuaBindingTest, ThunksConvertArgumentsAndResults) {
    TScript script;
    lua_State* L = script.GetOwnState();
    TTarget target;
    BindMember(L, "TakeText", &target, &TTarget::TakeText);
    BindMember(L, "TakeInt", &target, &TTarget::TakeInt);
    BindMember(L, "TakeFloat", &target, &TTarget::TakeFloat);
    BindMember(L, "TakeBool", &target, &TTarget::TakeBool);
    BindMember(L, "TakeTable", &target, &TTarget::TakeTable);
    BindMember(L, "Unsigned", &target, &TTarget::Unsigned);
    BindMember(L, "Join", &target, &TTarget::Join);
    BindMember(L, "Raw", &target, &TTarget::Raw);
    BindFunction(L, "Twice", &Twice);

    Eval(script, "TakeText(12)");
    EXPECT_EQ(target.text, "12");
    Eval(script, "TakeText()");
    EXPECT_EQ(target.text, "");
    Eval(script, "TakeText({})");
    EXPECT_EQ(target.text, "");
    Eval(script, "TakeInt(-7.8)");
    EXPECT_EQ(target.number, -7);
    Eval(script, "TakeInt('x')");
    EXPECT_EQ(target.number, 0);
    Eval(script, "TakeFloat(0.1)");
    EXPECT_FLOAT_EQ(target.real, 0.1f);
    // In Lua only nil and false are false, so 0 arrives as true.
    Eval(script, "TakeBool(0)");
    EXPECT_TRUE(target.flag);
    Eval(script, "TakeBool(nil)");
    EXPECT_FALSE(target.flag);
    Eval(script, "TakeTable({ k = 'v' })");
    EXPECT_EQ(target.tableField, "v");
    Eval(script, "TakeTable(5)");
    EXPECT_EQ(target.tableField, "none");
    EXPECT_EQ(Eval(script, "return Unsigned()"), "4294967295");
    EXPECT_EQ(Eval(script, "return Join('a', 2.5, false)"), "a/2/0");
    EXPECT_EQ(Eval(script, "local a, b = Raw(1, 2, 3) ; return a .. b"), "raw3");
    EXPECT_EQ(Eval(script, "return Twice(21)"), "42");
}

// Both globals use the same member function and differ only in the bound object, so a target kept
// per function would mix them up.
TEST_F(LuaBindingTest, TheTargetTravelsInTheClosure) {
    TScript script;
    lua_State* L = script.GetOwnState();
    TTarget first, second;
    BindMember(L, "First", &first, &TTarget::TakeInt);
    BindMember(L, "Second", &second, &TTarget::TakeInt);
    Eval(script, "First(1) Second(2)");
    EXPECT_EQ(first.number, 1);
    EXPECT_EQ(second.number, 2);
    // Gives "function" only while debug is nil; otherwise the expression would be false.
    EXPECT_EQ(Eval(script, "return debug == nil and type(First)"), "function");
}

} // namespace
