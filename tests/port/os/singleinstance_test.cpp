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

TEST(SingleInstanceTest, LongNamesAreShortenedDistinctly) {
    const std::string stem(200, 'x');
    const std::string a = port::os::InstanceSocketName(stem + "a");
    const std::string b = port::os::InstanceSocketName(stem + "b");
    EXPECT_LE(a.size(), port::os::kMaxInstanceNameBytes);
    EXPECT_NE(a, b);
    EXPECT_EQ(port::os::InstanceSocketName("short"), "short");

    SingleInstance first, second;
    ASSERT_TRUE(first.Acquire(UniqueName(stem.c_str())));
    EXPECT_FALSE(second.Acquire(UniqueName(stem.c_str())));
}
