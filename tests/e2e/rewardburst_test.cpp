// The reward's burst after a solved puzzle, as the player sees it: over the
// picture that was put together. The jigsaw's picture lies left of its tray,
// so a burst in the middle of the screen would stand half over the empty
// tray.

#include "engine/ui/screen.h"
#include "engine/ui/windowclass.h"
#include "engine/ui/windowmanager.h"
#include "game/rewardwindow.h"
#include "tests/e2e/assetoverlay.h"
#include "tests/e2e/testplayer.h"
#include "tests/support/platformtestutil.h"
#include "tools/mkcontent/minigameart.h"

#include <gtest/gtest.h>
#include <string>

namespace {

using namespace e2e;

// Frames of the burst looked at, a second at the player's rate.
constexpr int kBurstFrames = 30;
// How much brighter than just before the reward a pixel of the burst is,
// in the sum of its channels.
constexpr int kBrighter = 90;

int Sum(uint32_t p) {
    return int((p >> 16) & 0xFF) + int((p >> 8) & 0xFF) + int(p & 0xFF);
}

CRewardWindow* Reward() {
    ZB50::TWindowManager* windows = ZB50::TWindowManager::GetInstance();
    ZB50::TWindow* root = windows != nullptr ? windows->GetRootWindow() : nullptr;
    return root != nullptr ? ZB50::KindCast<CRewardWindow>(root->FindChild("rewardScreen", ZB50::kAnyDepth))
                           : nullptr;
}

TEST(RewardBurstTest, TheSolvedJigsawsBurstPlaysOverItsPicture) {
    AssetOverlay overlay;
    std::string error;
    ASSERT_TRUE(overlay.Make(ZB_BUILT_ASSETS, error)) << error;
    // The prologue's button leads straight to the jigsaw.
    std::string intro = ZB50::test::ReadWholeFile(overlay.Assets() / "scripts/intro.lua");
    const std::string call = "StartGame(kFirstLevel)";
    const size_t at = intro.find(call);
    ASSERT_NE(at, std::string::npos) << "the prologue starts no first level";
    intro.replace(at, call.size(), "StartGame(\"scripts/levels/jigsaw.lua\")");
    overlay.Write("scripts/intro.lua", intro);

    PlayerOptions options;
    options.assets = overlay.Assets();
    options.dataHome = overlay.DataHome();
    TestPlayer player(options);
    player.menuChoices = {"newGame"};

    using namespace mkcontent;
    const int left = kJigsawLeft, top = kJigsawTop, right = left + kJigsawPicture, bottom = top + kJigsawPicture;
    ZB50::TScreenImage before;
    int looked = 0, overPicture = 0, overTray = 0, bright = 0;
    double sumX = 0.0, sumY = 0.0;
    player.eachFrame = [&](TestPlayer& p) {
        CRewardWindow* reward = Reward();
        if (reward == nullptr || looked >= kBurstFrames) return;
        ZB50::TScreenImage image;
        std::string readError;
        ASSERT_TRUE(p.Driver()->ReadScreen(image, readError)) << readError;
        // Until the reward shows: the frame it will be compared with.
        if (reward->showDelay != 0 || (reward->GetFlags() & ZB50::kWindowVisible) == 0) {
            before = std::move(image);
            return;
        }
        ASSERT_EQ(image.pixels.size(), before.pixels.size());
        ++looked;
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x) {
                if (Sum(image.At(x, y)) < Sum(before.At(x, y)) + kBrighter) continue;
                ++bright;
                sumX += x;
                sumY += y;
                if (x >= left && x < right && y >= top && y < bottom) ++overPicture;
                if (x >= kJigsawTrayX) ++overTray;
            }
    };
    player.stopWhen = [&](TestPlayer&, const Screen&) { return looked >= kBurstFrames; };
    EXPECT_EQ(player.Run(), 0);
    ASSERT_EQ(player.Failure(), "");
    ASSERT_EQ(looked, kBurstFrames) << "the reward never showed";
    ASSERT_GT(bright, 2000) << "no burst seen";
    // The burst's middle is the picture's, and little of it reaches the tray.
    EXPECT_NEAR(sumX / bright, (left + right) / 2.0, 60.0);
    EXPECT_NEAR(sumY / bright, (top + bottom) / 2.0, 150.0);
    EXPECT_LT(overTray * 5, overPicture) << overTray << " bright pixels over the tray, " << overPicture
                                         << " over the picture";
}

} // namespace
