/*
 * Checks that a script global calls the newest of several live C++ objects and falls back to the
 * one before when it leaves. Objects are added with a member function and removed by address. The
 * binding gets the Lua state through a function, so the fixture can take the state away and give
 * it back. The last test covers the plain instance list without Lua.
 */
#include "engine/ui/liveinstancebinding.h"
#include "tests/engine/ui/scripttestkit.h"

#include <string>
#include <vector>

namespace {

using namespace ZB50;
using scripttest::Eval;

// File-level because the binding is given a plain function, which cannot capture the fixture; null
// stands for no state.
lua_State* gState = nullptr;
lua_State* TestState() {
    return gState;
}

struct Target {
    std::vector<std::string>* calls;
    std::string name;
    void Hit() { calls->push_back(name); }
    int32_t Twice(int32_t n) { return 2 * n; }
};

class LiveInstanceBindingTest : public scripttest::ScriptTest {
protected:
    void SetUp() override {
        ScriptTest::SetUp();
        script = std::make_unique<TScript>();
        gState = script->GetOwnState();
    }
    void TearDown() override {
        // Cleared before the script goes, so that TestState does not return a dead pointer.
        gState = nullptr;
        script.reset();
        ScriptTest::TearDown();
    }
    std::string Type(const char* global) { return Eval(*script, std::string("return type(") + global + ")"); }

    std::unique_ptr<TScript> script;
    std::vector<std::string> calls;
};

TEST_F(LiveInstanceBindingTest, TheGlobalFollowsTheNewestLiveInstance) {
    TLiveInstanceBinding binding("hit", &TestState);
    Target older{&calls, "older"}, newer{&calls, "newer"}, third{&calls, "third"};
    binding.Add(&older, &Target::Hit);
    binding.Add(&newer, &Target::Hit);
    Eval(*script, "hit()");
    EXPECT_EQ(calls, std::vector<std::string>{"newer"});

    // An older instance leaving changes nothing; the newest leaving hands
    // the global back to the next live one.
    binding.Add(&third, &Target::Hit);
    binding.Remove(&newer);
    binding.Remove(&third);
    Eval(*script, "hit()");
    // The third object was newest only between the two calls, so it is never hit.
    EXPECT_EQ(calls, (std::vector<std::string>{"newer", "older"}));
    EXPECT_EQ(binding.Newest(), &older);

    binding.Remove(&older);
    EXPECT_EQ(Type("hit"), "nil");
    EXPECT_EQ(binding.Count(), 0u);
    // Removing what is not listed leaves the global alone.
    Eval(*script, "hit = 5");
    binding.Remove(&older);
    EXPECT_EQ(Type("hit"), "number");
}

TEST_F(LiveInstanceBindingTest, AddingAgainMakesTheInstanceNewestOnce) {
    TLiveInstanceBinding binding("twice", &TestState);
    Target a{&calls, "a"}, b{&calls, "b"};
    binding.Add(&a, &Target::Twice);
    binding.Add(&b, &Target::Twice);
    // Adding a listed object moves it to the end: the order a, b becomes b, a and the count stays
    // 2.
    binding.Add(&a, &Target::Twice);
    EXPECT_EQ(binding.Count(), 2u);
    EXPECT_EQ(binding.Newest(), &a);
    EXPECT_EQ(Eval(*script, "return twice(21)"), "42");
    binding.Remove(&a);
    EXPECT_EQ(binding.Newest(), &b);
}

TEST_F(LiveInstanceBindingTest, WithoutAStateOnlyTheListChanges) {
    TLiveInstanceBinding binding("hit", &TestState);
    Target a{&calls, "a"};
    gState = nullptr;
    // With no state the object is listed but no global is set; Rebind publishes it once a state
    // exists.
    binding.Add(&a, &Target::Hit);
    EXPECT_EQ(binding.Newest(), &a);
    gState = script->GetOwnState();
    EXPECT_EQ(Type("hit"), "nil");
    binding.Rebind();
    Eval(*script, "hit()");
    EXPECT_EQ(calls, std::vector<std::string>{"a"});
    binding.Remove(&a);
}

TEST(LiveInstancesTest, NewestIsTheLastLiveOne) {
    TLiveInstances<int> live;
    int a = 1, b = 2, c = 3;
    EXPECT_EQ(live.Newest(), nullptr);
    live.Add(&a);
    live.Add(&b);
    live.Add(&c);
    // Null is ignored, so the count below is 3.
    live.Add(nullptr);
    EXPECT_EQ(live.Count(), 3u);
    EXPECT_TRUE(live.Remove(&b));
    EXPECT_FALSE(live.Remove(&b));
    EXPECT_EQ(live.Newest(), &c);
    // The list is a, c here; adding a again makes it c, a, and removing a leaves c newest.
    live.Add(&a);
    EXPECT_EQ(live.Newest(), &a);
    EXPECT_TRUE(live.Remove(&a));
    EXPECT_EQ(live.Newest(), &c);
    EXPECT_TRUE(live.Contains(&c));
    EXPECT_FALSE(live.Contains(&a));
}

} // namespace
