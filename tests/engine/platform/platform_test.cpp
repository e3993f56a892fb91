#include "engine/platform/filesystem.h"
#include "engine/platform/platform.h"
#include "engine/platform/settings.h"
#include "engine/platform/stringtable.h"
#include "engine/ui/windowmanager.h"
#include "engine/ui/windowscript.h"

#include <gtest/gtest.h>
#include <string>

using namespace ZB50;

namespace {

TEST(OpenUrlTest, OnlyWebAndMailLinksOpen) {
    struct Case {
        const char* url;
        bool openable;
    };
    const Case cases[] = {
        {"http://example.com/", true},        {"HTTPS://example.com/a?b=c", true},
        {"mailto:someone@example.com", true}, {"http://", false}, // nothing after the scheme
        {"file:///etc/passwd", false},        {"javascript:alert(1)", false},
        {"-http://example.com", false}, // would be read as an option by the opener
        {"ftp://example.com", false},         {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsOpenableUrl(c.url), c.openable) << c.url;
}

class PlatformTest : public testing::Test {
protected:
    void Start(const char* commandLine) {
        ClearSettings();
        SetSetting("memorymax", "1");
        SetSetting("virtualvram", "2");
        data = new TPlatformData(nullptr, commandLine, 0, true);
        platform = new TPlatform(data);
    }
    void TearDown() override { ReleasePlatform(); }

    TPlatformData* data = nullptr;
    TPlatform* platform = nullptr;
};

TEST_F(PlatformTest, StartUpSettingsAndServices) {
    Start("-url=http://example.com/get more --stringtest");
    EXPECT_EQ(TPlatform::GetInstance(), platform);
    EXPECT_STREQ(GetSetting("memorymax").c_str(), "536870912"); // always written
    EXPECT_STREQ(GetSetting("virtualvram").c_str(), "54525952");
    EXPECT_STREQ(GetSetting("downloadurl").c_str(), "http://example.com/get");
    EXPECT_STREQ(GetSetting("stringtest").c_str(), "1");
    EXPECT_STREQ(GetSetting("buildtag").c_str(), kDefaultInternalName);
    EXPECT_STREQ(GetSetting("gamename").c_str(), kDefaultGameName);
    EXPECT_FALSE(GetSetting("computerid").IsEmpty());
    // The window manager runs the platform's window script.
    ASSERT_NE(platform->GetWindowManager(), nullptr);
    EXPECT_EQ(platform->GetWindowManager()->GetScript(), platform->GetWindowScript());
    EXPECT_TRUE(FileExists(kSystemCursorName));
}

TEST_F(PlatformTest, TimerCountsFromTheStart) {
    Start("");
    const uint32_t first = platform->GetTimer();
    EXPECT_LT(first, 60000u);
    EXPECT_GE(platform->GetTimer(), first);
}

TEST_F(PlatformTest, FullScreenReadsFalseInsideAPortalQueue) {
    Start("-pq=1");
    EXPECT_FALSE(platform->IsFullScreen());
    bool fullScreen = true;
    platform->GetDisplayInfo(nullptr, nullptr, &fullScreen, nullptr, nullptr);
    EXPECT_FALSE(fullScreen);
}

TEST_F(PlatformTest, LocalTimeText) {
    Start("");
    EXPECT_EQ(platform->FormatLocalTime("%Y").ByteLength(), 4);
    EXPECT_TRUE(platform->FormatLocalTime("").IsEmpty());
    // Longer than the first buffer: it grows until the text fits.
    std::string longFormat;
    for (int i = 0; i < 80; ++i)
        longFormat += "%Y";
    EXPECT_EQ(platform->FormatLocalTime(longFormat.c_str()).ByteLength(), 320);
}

TEST_F(PlatformTest, SpecificationsWithoutADevice) {
    Start("");
    const std::string specs = CollectDxSpecs().c_str();
    EXPECT_NE(specs.find("<specs"), std::string::npos) << specs;
    EXPECT_NE(specs.find("NoDX9=\"DirectX 9 lib not found or couldn&apos;t load\""), std::string::npos)
        << specs;
}

} // namespace
