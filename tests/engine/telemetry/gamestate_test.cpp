#include "engine/platform/platform.h"
#include "engine/platform/settings.h"
#include "engine/telemetry/gamestate.h"

#include <gtest/gtest.h>

using namespace ZB50;

namespace {

TEST(PluginModuleNameTest, TheNameMustEndInTheSuffix) {
    EXPECT_TRUE(IsPluginModuleName("metrics.qfmod"));
    EXPECT_TRUE(IsPluginModuleName("glimmer.qfmod"));
    EXPECT_FALSE(IsPluginModuleName("metrics.qfmod.bak")); // containing it is not enough
    EXPECT_FALSE(IsPluginModuleName("qfmod"));
    EXPECT_FALSE(IsPluginModuleName(""));
}

TEST(GameStateTest, MadeOnlyOnceThePlatformExistsAndGoneAfterDestroy) {
    EXPECT_EQ(TGameState::Instance(), nullptr);
    ClearSettings();
    new TPlatform(new TPlatformData(nullptr, "", 0, true));
    TGameState* hub = TGameState::Instance();
    ASSERT_NE(hub, nullptr);
    hub->SetStateInt("windowmessage", 42);
    EXPECT_STREQ(hub->GetState("windowmessage").c_str(), "42");
    TGameState::DestroyInstance();
    EXPECT_FALSE(TGameState::HasInstance());
    ReleasePlatform();
}

TEST(DllGameStateTest, AModuleThatIsMissingDoesNotLoad) {
    TDllGameState module;
    EXPECT_FALSE(module.Load("nothere.qfmod"));
    TDllGameState other;
    EXPECT_FALSE(other.Load("nothere.so"));
}

} // namespace
