#include "port/os/singleinstance.h"

#include <gtest/gtest.h>
#include <string>

using port::os::SingleInstance;

namespace {

std::string UniqueName(const char* what) {
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    return std::string("zb_singleinstance_test_") + info->name() + "_" + what + "_" +
           std::to_string(reinterpret_cast<std::uintptr_t>(&info));
}

} // namespace

TEST(SingleInstanceTest, ASecondHolderIsRefusedAndAsksTheFirstToComeForward) {
    const std::string name = UniqueName("lock");
    SingleInstance first, second;
    ASSERT_TRUE(first.Acquire(name));
    EXPECT_FALSE(first.TakeRaiseRequest());
    EXPECT_FALSE(second.Acquire(name));
    EXPECT_FALSE(second.IsHeld());
    EXPECT_TRUE(first.TakeRaiseRequest());
    EXPECT_FALSE(first.TakeRaiseRequest()); // each request is taken once
}

TEST(SingleInstanceTest, TheNameIsFreeAgainOnceReleased) {
    const std::string name = UniqueName("release");
    SingleInstance first, second;
    ASSERT_TRUE(first.Acquire(name));
    first.Release();
    EXPECT_TRUE(second.Acquire(name));
    EXPECT_FALSE(first.TakeRaiseRequest());
}

// Abstract sockets are one namespace for the whole machine: each user's
// starts meet only each other, so two users (two logins, two displays) each
// run a game of their own.
TEST(SingleInstanceTest, EachUserHasALockOfTheirOwn) {
    const std::string name = UniqueName("users");
    constexpr unsigned kAda = 1000, kBob = 1001;
    EXPECT_NE(port::os::InstanceSocketName(name, kAda), port::os::InstanceSocketName(name, kBob));
    EXPECT_EQ(port::os::InstanceSocketName(name, kAda), port::os::InstanceSocketName(name, kAda));

    SingleInstance ada, bob, adaAgain;
    ASSERT_TRUE(ada.Acquire(name, kAda));
    EXPECT_TRUE(bob.Acquire(name, kBob));
    EXPECT_FALSE(adaAgain.Acquire(name, kAda));
    EXPECT_TRUE(ada.TakeRaiseRequest());
    EXPECT_FALSE(bob.TakeRaiseRequest()); // the other user's window stays where it is

    // Without a user given, the lock is the running user's.
    SingleInstance mine, mineAgain;
    ASSERT_TRUE(mine.Acquire(name));
    EXPECT_FALSE(mineAgain.Acquire(name, port::os::CurrentUserId()));
    EXPECT_TRUE(mine.TakeRaiseRequest());
}

TEST(SingleInstanceTest, LongNamesAreShortenedDistinctly) {
    const std::string stem(200, 'x');
    const std::string a = port::os::InstanceSocketName(stem + "a", 7);
    const std::string b = port::os::InstanceSocketName(stem + "b", 7);
    EXPECT_LE(a.size(), port::os::kMaxInstanceNameBytes);
    EXPECT_NE(a, b);
    // The user stays part of a shortened name.
    EXPECT_NE(port::os::InstanceSocketName(stem + "a", 8), a);
    // A short name is kept whole.
    EXPECT_NE(port::os::InstanceSocketName("short", 7).find("short"), std::string::npos);

    SingleInstance first, second;
    ASSERT_TRUE(first.Acquire(UniqueName(stem.c_str())));
    EXPECT_FALSE(second.Acquire(UniqueName(stem.c_str())));
}
