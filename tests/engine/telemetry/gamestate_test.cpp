#include "engine/platform/enginemain.h"
#include "engine/platform/filesystem.h"
#include "engine/platform/platform.h"
#include "engine/platform/settings.h"
#include "engine/telemetry/gamestate.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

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

#ifdef ZB_PLUGIN_MODULE
// Modules load from the top of the asset folder: only names that end in
// ".qfmod", and never "glimmer.qfmod". The player's data folders are listed
// beside it but are no place for native code.
TEST(PluginModulesTest, OnlyModulesByTheirSuffixAndNeverGlimmer) {
    namespace fs = std::filesystem;
    const fs::path root = fs::temp_directory_path() / ("zb_plugin_modules_" + std::to_string(getpid()));
    fs::remove_all(root);
    for (const char* folder : {"assets", "user", "common"})
        fs::create_directories(root / folder);
    for (const char* name : {"one.qfmod", "two.qfmod", "glimmer.qfmod", "three.qfmod.bak", "glimmer.qfmodx"})
        fs::copy_file(ZB_PLUGIN_MODULE, root / "assets" / name);
    fs::copy_file(ZB_PLUGIN_MODULE, root / "user" / "dropped.qfmod");
    fs::copy_file(ZB_PLUGIN_MODULE, root / "common" / "shared.qfmod");
    const fs::path before = fs::current_path();
    fs::current_path(root);

    ClearSettings();
    new TPlatform(new TPlatformData(nullptr, "", 0, true));
    ScanFolder((root / "user").c_str(), "user:");
    ScanFolder((root / "common").c_str(), "common:");
    ASSERT_TRUE(FileExists("user:dropped.qfmod"));
    ASSERT_TRUE(FileExists("common:shared.qfmod"));
    LoadPluginModules();
    TGameState* hub = TGameState::Instance();
    ASSERT_NE(hub, nullptr);
    // one, two; "glimmer.qfmodx" does not end in the suffix either.
    EXPECT_EQ(hub->GetHandlerCount(), 2u);
    TDllGameState dropped;
    EXPECT_FALSE(dropped.Load("user:dropped.qfmod"));
    TGameState::DestroyInstance();
    ReleasePlatform();

    fs::current_path(before);
    fs::remove_all(root);
}
#endif

} // namespace
