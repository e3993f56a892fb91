#include "engine/platform/platform.h"
#include "engine/platform/settings.h"
#include "engine/telemetry/gamestate.h"
#include "engine/telemetry/glimmerhandler.h"
#include "tests/engine/telemetry/metricstestutil.h"
#include "tests/engine/telemetry/recordinghandler.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace ZB50;

namespace {

using test::MetricsTest;
using test::TRecordingHandler;

// The platform installs the collector while it is built when "glimmer" is
// on; behind it in the hub, handlers see only what it lets through, while
// the hub stores everything.
TEST_F(MetricsTest, ThePlatformInstallsTheCollectorWhenGlimmerIsOn) {
    std::vector<std::string> journal;
    SetSetting("glimmer", "1");
    // The platform's engine clock runs on the system milliseconds: hold them.
    SetMillisecondSource([] { return 1000u; });
    new TPlatform(new TPlatformData(nullptr, "", 0, true));
    UseDataFolders();
    ASSERT_TRUE(TGameState::HasInstance());
    EXPECT_EQ(TGameState::GetHandlerCount(), 1u);
    EXPECT_EQ(GetSetting("computerid").Length(), 16);

    TGameState::AddHandler(new TRecordingHandler("later", journal));
    TGameState* hub = TGameState::Instance();
    hub->SetState("userdatadir", user.c_str());
    hub->SetState("score", "7");
    hub->SetState("begin-status", "Level");
    hub->SetState("add-state", "score");
    hub->SetState("end-Level", "");
    EXPECT_EQ(journal,
              (std::vector<std::string>{"later set userdatadir=" + user.string(), "later set score=7"}));
    EXPECT_STREQ(hub->GetState("add-state").c_str(), "score");
    EXPECT_EQ(Metrics(), "Level," + Header(0) + ",7\r\n");

    TGameState::DestroyInstance();
    EXPECT_EQ(vfstest::ReadBytes(user / "time.dat"), std::string(4, '\0'));
    ReleasePlatform();
    SetMillisecondSource({});
}

// With "glimmer" off and no metrics server allowing it, there is no
// collector: nothing is written.
TEST_F(MetricsTest, WithoutGlimmerNoCollectorAndNoFiles) {
    new TPlatform(new TPlatformData(nullptr, "", 0, true));
    UseDataFolders();
    EXPECT_EQ(TGameState::GetHandlerCount(), 0u);
    TGameState* hub = TGameState::Instance();
    ASSERT_NE(hub, nullptr);
    hub->SetState("userdatadir", user.c_str());
    hub->SetState("begin-status", "Level");
    hub->SetState("end-Level", "");
    EXPECT_STREQ(hub->GetState("begin-status").c_str(), "Level");
    TGameState::DestroyInstance();
    ReleasePlatform();
    EXPECT_TRUE(std::filesystem::is_empty(user));
}

} // namespace
