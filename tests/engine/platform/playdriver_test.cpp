#include "engine/graphics/renderer.h"
#include "engine/graphics/texture.h"
#include "engine/platform/asset.h"
#include "engine/platform/clock.h"
#include "engine/platform/color.h"
#include "engine/platform/enginemain.h"
#include "engine/platform/platform.h"
#include "engine/platform/platformdata.h"
#include "engine/platform/playdriver.h"
#include "engine/platform/rect.h"
#include "port/os/eventinjector.h"
#include "port/os/picturefit.h"
#include "tests/support/platformtestutil.h"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace ZB50;

constexpr int kWidth = 320;
constexpr int kHeight = 240;

// A program run inside the test process: a fresh asset tree and data folder,
// headless, a display of its own size, and a red screen drawn every frame.
class PlayDriverTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(mDir.Path() / "assets");
        test::WriteWholeFile(mDir.Path() / "assets" / "settings.xml",
                             "<?xml version=\"1.0\"?>\n<settings><gamename>Driver Test</gamename>"
                             "<publisher>ZbTest</publisher></settings>\n");
        const char* data = std::getenv("XDG_DATA_HOME");
        if (data != nullptr) mSavedData = data;
        mHadData = data != nullptr;
        setenv("XDG_DATA_HOME", (mDir.Path() / "data").c_str(), 1);

        options.assetFolder = (mDir.Path() / "assets").string();
        options.headless = true;
        options.engineCommandLine = "--multiple";
        program.name = "drivertest";
        program.init = [](const char*) {
            return TPlatform::GetInstance()->InitDisplay(kWidth, kHeight, false, false, 0);
        };
        program.draw = [] {
            TRenderer* renderer = TRenderer::GetInstance();
            if (!renderer->BeginDraw()) return;
            renderer->FillRect(TRect(0, 0, kWidth, kHeight), TColor(1, 0, 0, 1));
            renderer->EndDraw();
        };
    }
    void TearDown() override {
        if (mHadData)
            setenv("XDG_DATA_HOME", mSavedData.c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
    }

    TPlayOptions options;
    TPlayProgram program;

private:
    test::TempDir mDir;
    std::string mSavedData;
    bool mHadData = false;
};

TEST_F(PlayDriverTest, FramesStepByTheFixedTimeAndScriptedEventsArriveOnTheirFrame) {
    std::vector<float> elapsed;
    std::vector<uint32_t> milliseconds;
    std::vector<std::pair<int, int>> events; // frames drawn, event type
    TPlayDriver* running = nullptr;
    program.update = [&](float seconds) {
        elapsed.push_back(seconds);
        milliseconds.push_back(GetSystemMilliseconds());
    };
    program.event = [&](const TPlatformEvent& event) {
        if (event.type == kEventLeftDown || event.type == kEventKeyDown)
            events.emplace_back(running->GetFramesDrawn(), event.type);
        return true;
    };
    std::string error;
    ASSERT_TRUE(ParsePlayScript("3 click 100 50\n6 key a\n", options.events, error)) << error;
    options.frames = 10;
    options.frameSeconds = 1.0 / 30.0;

    TPlayDriver driver(program);
    running = &driver;
    EXPECT_EQ(driver.Run(options), 0);
    EXPECT_EQ(driver.GetFramesDrawn(), 10);
    // The first frame starts the clock; every later one lasts the fixed time.
    ASSERT_GE(elapsed.size(), 10u);
    EXPECT_EQ(elapsed[0], 0.0f);
    for (size_t i = 1; i < elapsed.size(); ++i)
        EXPECT_NEAR(elapsed[i], 1.0 / 30.0, 1e-6) << "frame " << i;
    // The engine's millisecond clock runs by the same frames.
    EXPECT_EQ(milliseconds[3] - milliseconds[0], 100u);
    EXPECT_EQ(milliseconds[9] - milliseconds[0], 300u);
    // Events of frame N are queued before its update and reach the game
    // before frame N + 1 is drawn.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].second, kEventLeftDown);
    EXPECT_EQ(events[0].first, 4);
    EXPECT_EQ(events[1].second, kEventKeyDown);
    EXPECT_EQ(events[1].first, 7);
}

// The window system's frame timer ticks in real time. A frame slow enough
// for two ticks to queue up before the test's input for the next frame must
// not draw that frame before the input arrives: the run would then depend on
// the machine's speed.
TEST_F(PlayDriverTest, RealTimeTicksQueuedBeforeInjectedInputDrawNoFrameBeforeIt) {
    TPlayDriver* running = nullptr;
    std::vector<int> downs; // frames drawn when a button went down
    program.event = [&](const TPlatformEvent& event) {
        if (event.type == kEventLeftDown) downs.push_back(running->GetFramesDrawn());
        return true;
    };
    program.frameDrawn = [&](int frames) {
        if (frames != 3) return;
        port::os::EventInjector ticks(TPlatform::GetInstance()->GetData()->GetFramework());
        ASSERT_TRUE(ticks.Timer(0));
        ASSERT_TRUE(ticks.Timer(0));
        TPlayAction down;
        down.kind = TPlayActionKind::Down;
        down.x = 10;
        down.y = 10;
        running->Inject(down);
    };
    options.frames = 6;

    TPlayDriver driver(program);
    running = &driver;
    EXPECT_EQ(driver.Run(options), 0);
    EXPECT_EQ(downs, std::vector<int>{3});
}

// A load the frame's drawing queued has finished by the time the test looks
// at the frame (and before the input that follows it is handled), however
// the loader thread is scheduled: here it only starts once the drawing is over.
TEST_F(PlayDriverTest, LoadsQueuedDuringAFrameHaveFinishedWhenTheTestLooksAtIt) {
    struct GatedAsset : TAsset {
        std::atomic<bool>* gate = nullptr;
        bool Process() override {
            while (!gate->load()) std::this_thread::yield();
            return true;
        }
    };
    std::atomic<bool> drawn{false};
    auto asset = std::make_shared<GatedAsset>();
    asset->gate = &drawn;
    int framesSeen = 0;
    int32_t stateSeen = -1;
    const auto draw = program.draw;
    program.draw = [&] {
        draw();
        if (framesSeen == 2 && !drawn.load()) {
            asset->RequestLoad(false);
            drawn.store(true);
        }
    };
    program.frameDrawn = [&](int frames) {
        framesSeen = frames;
        if (frames == 3) stateSeen = asset->GetLoadState();
    };
    options.frames = 4;

    TPlayDriver driver(program);
    EXPECT_EQ(driver.Run(options), 0);
    EXPECT_EQ(stateSeen, kAssetLoaded);
}

TEST_F(PlayDriverTest, ScreenshotsAreReadBackAndATestCanQuitFromAFrame) {
    TPlayDriver* running = nullptr;
    TScreenImage during;
    program.frameDrawn = [&](int frames) {
        if (frames != 4) return;
        std::string error;
        EXPECT_TRUE(running->ReadScreen(during, error)) << error;
        TPlayAction quit;
        quit.kind = TPlayActionKind::Quit;
        quit.amount = 5;
        running->Inject(quit);
    };
    options.screenshots.push_back({2, ""});
    options.frames = 50;

    TPlayDriver driver(program);
    running = &driver;
    EXPECT_EQ(driver.Run(options), 5);
    EXPECT_EQ(driver.GetFramesDrawn(), 4);
    const TScreenImage* shot = driver.GetScreenshot(2);
    ASSERT_NE(shot, nullptr);
    EXPECT_EQ(driver.GetScreenshot(3), nullptr);
    for (const TScreenImage* image : {shot, static_cast<const TScreenImage*>(&during)}) {
        ASSERT_EQ(image->width, kWidth);
        ASSERT_EQ(image->height, kHeight);
        EXPECT_EQ(image->At(0, 0) & 0xFFFFFFu, 0xFF0000u);
        EXPECT_EQ(image->At(kWidth - 1, kHeight - 1) & 0xFFFFFFu, 0xFF0000u);
    }
}

// Full screen on a display larger than the game: the engine keeps drawing at the
// game's size (or the letterboxed size) and screenshots come back in those pixels.
TEST_F(PlayDriverTest, FullScreenOnALargerDisplayKeepsTheGamesBackBuffer) {
    struct Case {
        const char* what;
        bool letterbox;
        int displayWidth, displayHeight;
        int backWidth; // back-buffer width; the height stays the game's
    };
    const Case cases[] = {
        {"plain full screen", false, 4 * kWidth, 5 * kHeight, kWidth},
        {"letterboxed on a 16:9 display", true, 2 * kWidth, 3 * kHeight / 2,
         2 * kWidth * kHeight / (3 * kHeight / 2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        port::os::SetDrawableSizeOverride(c.displayWidth, c.displayHeight);
        static bool letterbox;
        letterbox = c.letterbox;
        program.init = [](const char*) {
            return TPlatform::GetInstance()->InitDisplay(kWidth, kHeight, true, letterbox, 0);
        };
        options.screenshots = {{2, ""}};
        options.frames = 3;
        TPlayDriver driver(program);
        const int exitCode = driver.Run(options);
        port::os::SetDrawableSizeOverride(0, 0);
        EXPECT_EQ(exitCode, 0);
        const TScreenImage* shot = driver.GetScreenshot(2);
        ASSERT_NE(shot, nullptr);
        EXPECT_EQ(shot->width, c.backWidth);
        EXPECT_EQ(shot->height, kHeight);
        const int offset = (c.backWidth - kWidth) / 2; // the picture sits centred in a letterboxed buffer
        EXPECT_EQ(shot->At(offset, 0) & 0xFFFFFFu, 0xFF0000u);
        EXPECT_EQ(shot->At(offset + kWidth - 1, kHeight - 1) & 0xFFFFFFu, 0xFF0000u);
        if (offset > 0) {
            EXPECT_EQ(shot->At(0, kHeight / 2) & 0xFFFFFFu, 0u) << "letterbox bar";
        }
    }
}

TEST_F(PlayDriverTest, ARefusedStartAndAMissingAssetFolderEndTheRun) {
    options.refuseInit = true;
    TPlayDriver refused(program);
    EXPECT_EQ(refused.Run(options), kExitInitFailed);
    EXPECT_EQ(refused.GetFramesDrawn(), 0);

    options.refuseInit = false;
    options.assetFolder += "/nowhere";
    TPlayDriver lost(program);
    EXPECT_EQ(lost.Run(options), kPlayExitBadArguments);
}

} // namespace

// Main-thread-only steps, such as reading a render target back, work in every
// run of a program that starts the engine more than once.
TEST_F(PlayDriverTest, ALaterRunInTheSameProcessStillReadsRenderTargets) {
    std::vector<uint32_t> read;
    program.frameDrawn = [&](int frames) {
        if (frames != 2) return;
        TTexturePtr target = TTexture::Create(4, 4, true, kBlankRenderTarget);
        ASSERT_TRUE(target);
        TRenderer::GetInstance()->FillRect(TRect(0, 0, 4, 4), TColor(0, 1, 0, 1), target);
        std::uint32_t* pixels = nullptr;
        int pitch = 0;
        if (!target->Lock(pixels, pitch, kLockRead)) {
            read.push_back(0);
            return;
        }
        read.push_back(pixels[pitch + 1]);
        target->Unlock();
    };
    options.frames = 3;
    for (int run = 0; run < 3; ++run) {
        TPlayDriver driver(program);
        EXPECT_EQ(driver.Run(options), 0);
    }
    ASSERT_EQ(read.size(), 3u);
    for (uint32_t pixel : read)
        EXPECT_EQ(pixel & 0xFFFFFFu, 0x00FF00u);
}
