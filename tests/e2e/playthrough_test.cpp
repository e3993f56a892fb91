#include "tests/e2e/assetoverlay.h"
#include "tests/e2e/standins.h"
#include "tests/e2e/testplayer.h"
#include "tests/support/logcapture.h"

#include <gtest/gtest.h>

namespace {

using namespace e2e;

TEST(PlayThroughTest, FromTheMenuIntoTheFirstLevel) {
    AssetOverlay overlay;
    std::string error;
    ASSERT_TRUE(overlay.Make(ZB_BUILT_ASSETS, error)) << error;
    AddMissingStandIns(overlay);
    ZB50::test::LogCapture log;

    PlayerOptions options;
    options.assets = overlay.Assets();
    options.dataHome = overlay.DataHome();
    options.shots = overlay.Folder() / "shots";
    TestPlayer player(options);
    player.menuChoices = {"newGame"};
    player.stopWhen = [](TestPlayer&, const Screen& screen) { return screen.kind == "minigame"; };
    const int exitCode = player.Run();
    std::string screens;
    for (const std::string& s : player.Screens()) screens += " " + s;
    EXPECT_EQ(player.Failure(), "") << screens;
    EXPECT_EQ(exitCode, 0);
    std::printf("screens:%s\n", screens.c_str());
    std::printf("%s", log.Text().c_str());
}

} // namespace
