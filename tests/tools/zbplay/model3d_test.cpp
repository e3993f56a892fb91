// The 3D layer end to end: the engine test host, run headless inside this
// process, draws a skinned, animated COLLADA arm written into a fresh asset
// folder, and the back buffer shows the elbow turning.

#include "engine/platform/playdriver.h"
#include "tests/engine/core/colladafixture.h"
#include "tests/support/platformtestutil.h"
#include "tools/zbplay/zbplayprogram.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

namespace {

using namespace ZB50;
using ZB50::testing::collada::kArmBoneLength;
using ZB50::testing::collada::kArmHalfThickness;

constexpr int kScreenWidth = 1024;
constexpr int kScreenHeight = 768;
// World units across the screen (the window's "span").
constexpr float kSpan = 10.0f;
// The animation lasts one second: 60 frames.
constexpr int kFramesPerSecond = 60;

class Model3dTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::filesystem::path assets = mDir.Path() / "assets";
        std::filesystem::create_directories(assets / "models");
        std::filesystem::create_directories(assets / "scripts");
        test::WriteWholeFile(assets / "settings.xml",
                             "<?xml version=\"1.0\"?>\n<settings><gamename>Model Test</gamename>"
                             "<publisher>ZbTest</publisher></settings>\n");
        test::WriteWholeFile(assets / "models" / "arm.dae", ZB50::testing::collada::ArmDocument());
        test::WriteWholeFile(assets / "scripts" / "mainloop.lua", "return function()\n"
                                                                  "  PushModal(\"arm\")\n"
                                                                  "  ReadFile(\"scripts/arm.lua\")\n"
                                                                  "  while true do WaitForMessage() end\n"
                                                                  "end\n");
        test::WriteWholeFile(
            assets / "scripts" / "arm.lua",
            "MakeDialog {\n"
            "  Model3d { name = \"arm\", x = 0, y = 0, w = 1024, h = 768, file = \"models/arm.dae\",\n"
            "            model = \"Arm\", animation = \"animation\", span = " +
                std::to_string(kSpan) + " }\n}\n");
        const char* data = std::getenv("XDG_DATA_HOME");
        mHadData = data != nullptr;
        if (data != nullptr) mSavedData = data;
        setenv("XDG_DATA_HOME", (mDir.Path() / "data").c_str(), 1);
        options.assetFolder = assets.string();
        options.headless = true;
        options.engineCommandLine = "--multiple";
    }
    void TearDown() override {
        if (mHadData)
            setenv("XDG_DATA_HOME", mSavedData.c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
    }
    std::string Log() const {
        return test::ReadWholeFile(mDir.Path() / "data" / "ZbTest" / "Model Test" / "logfile.txt");
    }

    TPlayOptions options;

private:
    test::TempDir mDir;
    std::string mSavedData;
    bool mHadData = false;
};

// The screen pixel of a world point (y up, the origin at the centre).
struct TPixel {
    int x;
    int y;
};
TPixel ToScreen(float x, float y) {
    const float perUnit = kScreenWidth / kSpan;
    return {static_cast<int>(kScreenWidth / 2.0f + x * perUnit),
            static_cast<int>(kScreenHeight / 2.0f - y * perUnit)};
}

int Channel(std::uint32_t argb, int shift) {
    return static_cast<int>((argb >> shift) & 0xFFu);
}

// The material's red: strong red, weak green and blue.
bool IsArm(std::uint32_t argb) {
    return Channel(argb, 16) > 150 && Channel(argb, 8) < 80 && Channel(argb, 0) < 80;
}

TEST_F(Model3dTest, TheElbowTurnsTheForearmAndTheUpperArmStays) {
    options.frames = kFramesPerSecond + 5;
    // The first frame draws at 0 s; 60 frames later the animation is over.
    options.screenshots.push_back({1, ""});
    options.screenshots.push_back({1 + kFramesPerSecond, ""});
    TPlayDriver driver(zbplay::MakeProgram());
    ASSERT_EQ(driver.Run(options), 0);
    const TScreenImage* start = driver.GetScreenshot(1);
    const TScreenImage* end = driver.GetScreenshot(1 + kFramesPerSecond);
    ASSERT_NE(start, nullptr);
    ASSERT_NE(end, nullptr);
    ASSERT_EQ(start->width, kScreenWidth);
    ASSERT_EQ(start->height, kScreenHeight);

    const float inside = kArmHalfThickness * 0.5f;
    const float l = kArmBoneLength;
    const auto at = [](const TScreenImage& image, float x, float y) {
        const TPixel p = ToScreen(x, y);
        return image.At(p.x, p.y);
    };
    const std::uint32_t background = start->At(5, 5);
    EXPECT_FALSE(IsArm(background));
    // Points along each bone's axis and near its sides.
    for (float s : {0.1f, 0.5f, 0.9f})
        for (float side : {-inside, 0.0f, inside}) {
            const std::string where = std::to_string(s) + "," + std::to_string(side);
            // The upper arm, on the same pixels at both times.
            EXPECT_TRUE(IsArm(at(*start, s * l, side))) << "upper arm at 0 s " << where;
            EXPECT_EQ(at(*start, s * l, side), at(*end, s * l, side)) << "upper arm " << where;
            // The forearm along x at 0 s, along y from the elbow at 1 s.
            EXPECT_TRUE(IsArm(at(*start, l + s * l, side))) << "forearm at 0 s " << where;
            if (s * l > 2 * kArmHalfThickness) {
                EXPECT_EQ(at(*end, l + s * l, side), background) << "forearm gone at 1 s " << where;
            }
            EXPECT_TRUE(IsArm(at(*end, l + side, s * l))) << "forearm at 1 s " << where;
            EXPECT_EQ(at(*start, l + side, s * l + 2 * kArmHalfThickness), background)
                << "nothing above the elbow at 0 s " << where;
        }
    // Background elsewhere: below the arm and beyond its reach.
    for (const auto& [x, y] : {std::pair{-2.0f, 0.0f}, {1.0f, -2.0f}, {4.6f, 0.0f}, {2.0f, 2.6f}}) {
        EXPECT_EQ(at(*start, x, y), background) << x << "," << y;
        EXPECT_EQ(at(*end, x, y), background) << x << "," << y;
    }
    const std::string log = Log();
    EXPECT_EQ(log.find("ERROR:"), std::string::npos) << log;
}

} // namespace
