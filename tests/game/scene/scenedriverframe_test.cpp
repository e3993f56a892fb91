// The hidden-object scene played by the game itself: the game's program run
// headless by the play driver inside the test, its events from an event
// script and its frames read back from the back buffer, on an asset tree of
// the test's own (a small level, the panel, the item-list font and cursors).

#include "engine/platform/playdriver.h"
#include "game/gameprogram.h"
#include "game/scene/cursormanager.h"
#include "game/scene/guitextboxlist.h"
#include "game/scene/hiddenobjectgamegui.h"
#include "helix/hxitext.h"
#include "tests/game/scene/cursorfiles.h"
#include "tests/game/scene/hogfont.h"
#include "tests/support/imagefixtures.h"
#include "tests/support/logcapture.h"
#include "tests/support/platformtestutil.h"
#include "tools/mkscene/scenewriter.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using namespace ZB50;
namespace fs = std::filesystem;
using mkscene::Shape;
using mkscene::ShapeLayer;

// Neither ink is used by a shape of the level, and neither passes White below, as both have a
// channel under 0xE0. Counting cursor ink therefore measures the drawn cursor alone, and white
// over the panel is not the panel's own colour.
constexpr uint32_t kCursorInk = 0x8000FF;
constexpr uint32_t kPanelInk = 0xC86400;

std::string SolidPng(int w, int h, uint32_t colour) {
    test::PngFixture f;
    f.width = w;
    f.height = h;
    f.colorType = PNG_COLOR_TYPE_RGB_ALPHA;
    // Four bytes a pixel, red first, unpacked from 0xRRGGBB. Alpha is fixed at 0xFF, so the drawn
    // pixels keep the exact colour that Count looks for.
    for (int i = 0; i < w * h; ++i)
        f.rows.insert(f.rows.end(), {uint8_t(colour >> 16), uint8_t(colour >> 8), uint8_t(colour), 0xFF});
    const test::Bytes png = test::MakePng(f);
    return std::string(png.begin(), png.end());
}

// A listed main scene (its "SUBH0" mark), three words, and an inventory item.
mkscene::Scene Level() {
    mkscene::Scene s;
    // The level takes the upper 600 rows and guiBg, 168 rows high at y 600, the rest: 600 + 168 =
    // 768, the height of the dialogs.
    s.width = 1024;
    s.height = 600;
    s.layers = {
        ShapeLayer("Background", 0, 0, 1024, 600, {40, 60, 80, 255}, Shape::Rectangle),
        ShapeLayer("PCK-cup", 100, 100, 40, 40, {255, 0, 0, 255}, Shape::Rectangle),
        ShapeLayer("PCK-dish", 300, 100, 40, 40, {0, 255, 0, 255}, Shape::Rectangle),
        ShapeLayer("PCK-lamp", 500, 100, 40, 40, {255, 255, 0, 255}, Shape::Rectangle),
        ShapeLayer("SUBH0", 2, 2, 4, 4, {0, 0, 0, 0}, Shape::Rectangle),
    };
    return s;
}

// The game's own layouts stand in small: the level as the fade lays it out,
// the panel, the timer, the dialogue, the fade and the warning.
const std::pair<const char*, const char*> kScripts[] = {
    {"scripts/mainloop.lua", "return function()\n  PushModal('level')\n  ReadFile('scripts/level.lua')\n"
                             "  while true do WaitForMessage() end\nend\n"},
    {"scripts/level.lua",
     "MakeDialog { Bitmap { name = 'sceneHolder', x = 0, y = 0, w = 1024, h = 768, "
     "HiddenObjectGame { name = 'hiddenObjectGame', levelName = 'lvl', randomObjectCount = 10, "
     "x = 0, y = 0, w = 1024, h = 768 } } }"},
    {"scripts/hiddenGUI.lua", "MakeDialog { Bitmap { name = 'guiBg', x = 0, y = 600, image = 'gui/bg.png' }, "
                              "HiddenGUI { name = 'HiddenGUI', x = 0, y = 0, w = 1024, h = 768 } }"},
    {"scripts/timer.lua", "MakeDialog { Timer { name = 'Timer' } }"},
    {"scripts/dialogue.lua",
     "MakeDialog { Dialogue { name = 'Dialogue', w = 1024, h = 768, "
     "Text { name = 'convTxt', w = 400, h = 40 }, Bitmap { name = 'convMugShotImg' } } }"},
    {"scripts/fade.lua", "MakeDialog { Fade { name = 'fadeLogic', x = 0, y = 0, w = 1024, h = 768 } }"},
    {"scripts/hintDialogue/hintDialogue.lua",
     "MakeDialog { Text { name = 'description', w = 400, h = 40 } }"},
    {"fx/hints/hog.lua", "function Update(s) end\n"},
    {"fx/hints/hint.lua", "function Update(s) end\n"},
    {"fx/hints/hinttrail.lua", "function Update(s) end\n"},
    {"fx/inventory.lua", "function Update(s) end\n"},
};

class SceneDriverFrameTest : public ::testing::Test {
protected:
    // Builds the whole asset tree before a game starts: scripts, settings, strings, images, font,
    // then the level as split layers. No game runs here; a test adds its events and screenshots to
    // options and hands them to the driver.
    void SetUp() override {
        for (const auto& [name, text] : kScripts)
            Write(name, text);
        Write("settings.xml", "<?xml version=\"1.0\"?>\n<settings><internalname>HoSceneTest</internalname>"
                              "<encryptionkey>Kq3vT8mWz1Rb</encryptionkey><encryptionfiller>Pq8sXc2LmN0t"
                              "</encryptionfiller><encryptionsuffix>Zx4</encryptionsuffix></settings>\n");
        Write("strings.xml",
              "<?xml version=\"1.0\"?>\n<Workbook><Worksheet><Table><Row><Cell><Data>windowtitle"
              "</Data></Cell><Cell><Data>Scene Test</Data></Cell></Row></Table></Worksheet>"
              "</Workbook>\n");
        Write("gui/bg.png", SolidPng(1024, 168, kPanelInk));
        scenetest::AddCursorFiles(
            [this](const std::string& name, const std::string& text) { Write(name, text); },
            [](int w, int h) { return SolidPng(w, h, kCursorInk); });
        scenetest::MakeHogListFont(Assets());
        std::string error;
        ASSERT_TRUE(mkscene::WriteSplit(Level(), (Assets() / "find" / "lvl" / "split").string(), error))
            << error;

        // The value is copied into savedData because the pointer from getenv need not stay good
        // after setenv. Pointing the variable at the temporary folder keeps user data written
        // there apart from the real data folder and from other tests.
        const char* data = std::getenv("XDG_DATA_HOME");
        hadData = data != nullptr;
        if (hadData) savedData = data;
        setenv("XDG_DATA_HOME", (dir.Path() / "data").c_str(), 1);
        options.assetFolder = Assets().string();
        options.headless = true;
        options.engineCommandLine = "--multiple";
    }
    // An unset variable is not the same as an empty one, so it is removed again and not set to an
    // empty text.
    void TearDown() override {
        if (hadData)
            setenv("XDG_DATA_HOME", savedData.c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
    }

    fs::path Assets() const { return dir.Path() / "assets"; }
    void Write(const std::string& name, const std::string& text) {
        fs::create_directories((Assets() / name).parent_path());
        test::WriteWholeFile(Assets() / name, text);
    }
    void Events(const std::string& script) {
        std::string error;
        ASSERT_TRUE(ParsePlayScript(script, options.events, error)) << error;
    }

    static int Count(const TScreenImage& image, const TRect& r, uint32_t colour) {
        int n = 0;
        // The box is clipped to the image, so a rectangle that reaches past an edge is counted as
        // far as it lies on the screen. The mask drops the top byte, so alpha does not matter.
        for (int y = std::max(0, r.top); y < std::min(image.height, r.bottom); ++y)
            for (int x = std::max(0, r.left); x < std::min(image.width, r.right); ++x)
                n += (image.At(x, y) & 0xFFFFFF) == colour ? 1 : 0;
        return n;
    }
    // Looks at the top three bits of each channel: red, green and blue must all be 0xE0 (224) or
    // more, which also takes in slightly blended edges of the text.
    static bool White(uint32_t p) { return (p & 0xE0E0E0) == 0xE0E0E0; }

    test::LogCapture log;
    TPlayOptions options;

private:
    test::TempDir dir;
    std::string savedData;
    bool hadData = false;
};

TEST_F(SceneDriverFrameTest, TheGameDrawsTheWordsAndTheCursorsAtThePointer) {
    // The frames in order: 60 puts the pointer on PCK-cup, which spans 100 to 140 both ways; 66 is
    // the first picture; 68 moves away; 70 to 70 + 2 * 15 = 100 click every second frame; 110 is
    // the second picture. The first picture has to come before the move and the second after the
    // last click.
    constexpr int kOverItem = 60, kFirstMiss = 70, kMisses = 16, kLook = 66, kCrazy = 110;
    // The pointer rests on a listed item (no drawn cursor: the system
    // pointer shows), then quick misses on the empty floor.
    const hxPoint empty(700, 300);
    std::string script =
        std::to_string(kOverItem) + " move 120 120\n" + std::to_string(kFirstMiss - 2) + " move 700 300\n";
    for (int i = 0; i < kMisses; ++i)
        script += std::to_string(kFirstMiss + 2 * i) + " click 700 300\n";
    Events(script);
    options.frames = kCrazy + 2;
    options.screenshots = {{kLook, ""}, {kCrazy, ""}};

    // What the game holds as each frame is drawn.
    struct Seen {
        std::vector<TRect> words;
        int kind = -1, above = 0;
    };
    std::vector<Seen> seen;
    TPlayProgram program = game::MakeGameProgram();
    program.frameDrawn = [&](int frames) {
        // frames counts from 1, so the frame just drawn has index frames - 1, the index the
        // screenshots use too. The resize comes before the reference is taken, since growing the
        // vector may move its elements, and it gives frames without a GUI an entry with kind -1.
        seen.resize(size_t(frames) + 1);
        CHiddenObjectGameGUI* gui = FindHiddenGui();
        if (gui == nullptr || !gui->cursorManager || !gui->wordList) return;
        Seen& s = seen[size_t(frames) - 1];
        for (const auto& box : gui->wordList->entries)
            s.words.push_back(box->text->engineWindowGet()->GetScreenRect());
        s.kind = gui->cursorManager->kind;
        s.above = gui->cursorManager->missCount - gui->cursorManager->threshold;
    };
    TPlayDriver driver(program);
    ASSERT_EQ(driver.Run(options), 0) << log.Text();
    EXPECT_FALSE(log.Contains("ERROR")) << log.Text();

    // The three words, each with white ink in its own box over the panel.
    const TScreenImage* look = driver.GetScreenshot(kLook);
    ASSERT_NE(look, nullptr);
    ASSERT_EQ(look->width, 1024);
    ASSERT_EQ(seen[kLook].words.size(), 3u);
    for (const TRect& box : seen[kLook].words) {
        int ink = 0;
        for (int y = box.top; y < std::min(box.bottom, look->height); ++y)
            for (int x = box.left; x < box.right; ++x)
                ink += White(look->At(x, y)) ? 1 : 0;
        EXPECT_GT(ink, 20) << box.left;
    }
    EXPECT_EQ(seen[kLook].kind, hxCCursorManager::kKindDefault);
    EXPECT_EQ(Count(*look, TRect(0, 0, look->width, look->height), kCursorInk), 0);

    // The crazy cursor at the pointer within its shake, and nowhere else.
    const TScreenImage* crazy = driver.GetScreenshot(kCrazy);
    ASSERT_NE(crazy, nullptr);
    ASSERT_EQ(seen[kCrazy].kind, hxCCursorManager::kKindCrazy);
    // The shake grows with each miss above the threshold, by 10 pixels across and 20 down. With 2
    // misses above it, the cursor may lie up to 20 and 40 pixels from the pointer, in either
    // direction.
    const int dx = 10 * seen[kCrazy].above, dy = 20 * seen[kCrazy].above;
    const TRect shaken(empty.x - dx, empty.y - dy, empty.x + scenetest::kCrazyW + dx,
                       empty.y + scenetest::kCrazyH + dy);
    const int ink = Count(*crazy, shaken, kCursorInk);
    // Leaves room for one lost pixel along each side of the cursor. The equality after it shows
    // that no cursor ink lies outside the shaken box.
    EXPECT_GE(ink, (scenetest::kCrazyW - 2) * (scenetest::kCrazyH - 2));
    EXPECT_EQ(Count(*crazy, TRect(0, 0, crazy->width, crazy->height), kCursorInk), ink);
}

} // namespace
