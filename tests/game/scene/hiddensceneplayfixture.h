#pragma once

// A hidden-object level played headless on the OpenGL device: the scene's
// layers written by the scene tool, the level laid out with its panel
// ("HiddenGUI") and timer, clicks through the window manager, and frames
// read back from a screen-sized target. The scene class is the fixture's
// parameter, laid out under the window-class name in sceneClass.

#include "engine/graphics/texture.h"
#include "engine/graphics/uirendereradapter.h"
#include "engine/platform/platformevent.h"
#include "engine/ui/qfminivecdraw.h"
#include "engine/ui/rendererspanrenderer.h"
#include "engine/ui/text.h"
#include "engine/ui/textgraphic.h"
#include "game/gamesettings.h"
#include "game/newinventoryshow.h"
#include "game/scene/cursormanager.h"
#include "game/scene/ephemeralsprite.h"
#include "game/scene/guiinventory.h"
#include "game/scene/guitextboxlist.h"
#include "game/scene/hiddenobjectgame.h"
#include "game/scene/hiddenobjectgamegui.h"
#include "game/scene/inventoryobject.h"
#include "game/scene/otherobjects.h"
#include "game/scene/pickableobject.h"
#include "game/scene/sceneobjectmanager.h"
#include "game/settings.h"
#include "helix/hxcmessageqf.h"
#include "helix/hxidrawspec.h"
#include "helix/hxisprite.h"
#include "helix/hxitext.h"
#include "helix/hxiwindowstyle.h"
#include "tests/game/scene/cursorfiles.h"
#include "tests/game/scene/hogfont.h"
#include "tests/game/scene/levelfixture.h"
#include "tests/game/scene/sceneobjectfakes.h"
#include "tests/support/imagefixtures.h"
#include "tools/mkscene/scenewriter.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace scenetest {

using namespace ZB50;
using mkscene::Shape;
using mkscene::ShapeLayer;

// The scene with its misses counted.
class PlayedScene : public CHiddenObjectGame {
    ZB_WINDOW_CLASS(PlayedScene, CHiddenObjectGame)

public:
    void OnMissedClick(const hxPoint& point) override {
        ++misses;
        CHiddenObjectGame::OnMissedClick(point);
    }
    int misses = 0;
};

inline constexpr int kW = 64;
inline constexpr int kH = 48;
// The inventory's icon and panel pictures.
inline constexpr int kIconSide = 40;
inline constexpr int kPanelW = 768;
inline constexpr int kPanelH = 120;

// The main scene: three keys of one word, a key item, a bonus item, an
// inventory item and the entrance of a close-up with a list of its own,
// where two inventory items share one word.
inline mkscene::Scene FixtureScene() {
    mkscene::Scene s;
    s.width = kW;
    s.height = kH;
    s.layers = {
        ShapeLayer("Background", 0, 0, kW, kH, {40, 60, 80, 255}, Shape::Rectangle),
        ShapeLayer("PCK-a-Key", 2, 2, 6, 6, {255, 0, 0, 255}, Shape::Rectangle),
        ShapeLayer("PCK-b-Key", 10, 2, 6, 6, {255, 0, 0, 255}, Shape::Rectangle),
        ShapeLayer("PCK-c-Key", 18, 2, 6, 6, {255, 0, 0, 255}, Shape::Rectangle),
        ShapeLayer("KEY-gate", 26, 2, 6, 6, {0, 255, 0, 255}, Shape::Rectangle),
        ShapeLayer("BNSL-star", 34, 2, 6, 6, {255, 255, 0, 255}, Shape::Rectangle),
        ShapeLayer("INV-rope", 42, 2, 6, 6, {0, 0, 255, 255}, Shape::Rectangle),
        ShapeLayer("SUBH1-desk", 50, 30, 10, 10, {200, 200, 200, 255}, Shape::Rectangle),
        ShapeLayer("Background", 0, 0, kW, kH, {10, 10, 10, 255}, Shape::Rectangle),
        ShapeLayer("PCK-cup", 2, 20, 6, 6, {255, 255, 255, 255}, Shape::Rectangle),
        ShapeLayer("PCK-dish", 10, 20, 6, 6, {255, 0, 255, 255}, Shape::Rectangle),
        ShapeLayer("INV-x-coin", 18, 20, 6, 6, {0, 255, 255, 255}, Shape::Rectangle),
        ShapeLayer("INV-y-coin", 26, 20, 6, 6, {0, 255, 255, 255}, Shape::Rectangle),
    };
    return s;
}

template <class Scene> class HiddenScenePlayTestOn : public LevelTestOn<GlRenderer> {
protected:
    void SetUp() override {
        LevelTestOn<GlRenderer>::SetUp();
        if (!graphics.Available()) GTEST_SKIP() << "no OpenGL context";
        game::CreateGameSettings();
        scenetest::MakeHogListFont(vfstest::FileLayerTest::root / "assets");
        RegisterWindowClass<Scene>(*manager, sceneClass);
        RegisterWindowClass<CHiddenObjectGameGUI>(*manager, "HiddenGUI");
        AddScript("scripts/hiddenGUI.lua",
                  "MakeDialog { HiddenGUI { name = 'HiddenGUI', w = 1024, h = 768 } }");
        AddScript("scripts/inventoryPopUp.lua",
                  "MakeDialog { Window { name = 'inventoryPopUp', w = 1024, h = 768, "
                  "Text { name = 'description', w = 400, h = 40 }, Bitmap { name = 'image' } } }");
        for (const char* fx : {"fx/hints/hinttrail.lua", "fx/hints/hog.lua", "fx/inventory/newItem.lua"})
            AddScript(fx, "function Update(s) end\n");
    }
    void TearDown() override {
        if (graphics.Available()) {
            manager->DestroyAllWindows();
            manager->Update(0.0f);
            game::DeleteGameSettings();
        }
        LevelTestOn<GlRenderer>::TearDown();
    }

    // Writes the scene's layers and lays the level out; the level begins
    // once its opening dialogue has ended and the fade is gone.
    Scene* OpenScene(const mkscene::Scene& s, const std::string& keys = "", bool begin = true) {
        std::string error;
        const auto folder = vfstest::FileLayerTest::root / "assets" / "find" / levelName / "split";
        EXPECT_TRUE(mkscene::WriteSplit(s, folder.string(), error)) << error;
        InitFileSystem();
        level = new TModalWindow();
        level->SetName("level");
        manager->PushModal(level);
        // The scene sits in a window of the level's screen, which also
        // takes the panel and the timer.
        AddScript("scripts/level.lua",
                  std::string("MakeDialog { Window { name = 'title', h = 40, w = 300 }, ") + holderClass +
                      " { name = 'sceneHolder', w = 1024, h = 768, " + sceneClass +
                      " { name = 'hiddenObjectGame', levelName = '" + levelName +
                      "', randomObjectCount = 10, w = 1024, h = 768, " + keys + " } } }");
        EXPECT_TRUE(manager->RunScriptFile(level, "scripts/level.lua"));
        scene = KindCast<Scene>(level->FindChild("hiddenObjectGame", kAnyDepth));
        gui = KindCast<CHiddenObjectGameGUI>(root->FindChild("HiddenGUI", kAnyDepth));
        if (scene != nullptr && begin) Begin();
        return scene;
    }
    void Begin() {
        Step();
        if (Dialogue() != nullptr && Dialogue()->continuation != nullptr) EndConversation();
        CloseDialogue();
        manager->DoPopModal("fadeDialog");
        Step();
        // Play time counts from here: the first count folds the wait away.
        if (CTimer* timer = Timer()) timer->timerHandle();
    }
    // The dialogue window goes as the dialogue closes itself.
    void CloseDialogue() {
        if (CConversationWindow* dialogue = Dialogue()) {
            dialogue->GetParent()->RemoveChild(dialogue);
            manager->SafeDestroyWindow(dialogue);
            Frame();
        }
    }
    hxCPickableObject* Object(const char* name) { return scene->objects->objectFindByName(name); }
    hxPoint Centre(const char* name) {
        const hxV3d c = Object(name)->posGet();
        return hxPoint(int32_t(c.x), int32_t(c.y));
    }
    void Click(const hxPoint& at) {
        manager->HandleEvent(uitest::Event(kEventMove, at.x, at.y));
        manager->HandleEvent(uitest::Event(kEventLeftDown, at.x, at.y));
        manager->HandleEvent(uitest::Event(kEventLeftUp, at.x, at.y));
    }
    void Click(const char* name) { Click(Centre(name)); }
    // The close-up of the desk, entered by its entrance.
    void EnterDesk() {
        Click("SUBH1-desk");
        Step();
        CloseDialogue();
        ASSERT_EQ(scene->objects->currentSubScene, 1);
    }
    std::vector<std::string> Words() {
        std::vector<std::string> words;
        if (gui != nullptr && gui->wordList)
            for (const auto& box : gui->wordList->entries)
                words.push_back(box->text->textGet().c_str());
        return words;
    }
    float WordColour(const char* word) {
        for (const auto& box : gui->wordList->entries)
            if (hxCGUITextBoxList::Matches(box->text->textGet(), word)) {
                auto* text = static_cast<TText*>(box->text->engineWindowGet());
                return text->GetGraphic() != nullptr ? text->GetGraphic()->GetColor().r : -1.0f;
            }
        return -1.0f;
    }
    std::string Stored() {
        hxStr text;
        game::GetGameSettings()->GetUserProgress().FindSceneState(levelName.c_str(), text);
        return text.c_str();
    }
    // A frame after the clock moved on, with the level timer counting it.
    void Play(int32_t ms) {
        Step(ms);
        if (CTimer* timer = Timer()) timer->timerHandle();
    }
    void CloseDown() { scene->messageHandle(std::make_shared<hxCMessageQF>("closeDown")); }

    // The window class the layout names the scene by, and that of the
    // window holding it.
    const char* sceneClass = "HiddenObjectGame";
    const char* holderClass = "Window";
    // The level's name: its scene folder "find/<name>" and its saved state.
    std::string levelName = "lvl";
    Scene* scene = nullptr;
    CHiddenObjectGameGUI* gui = nullptr;
};

// The cursor art's one colour, found nowhere else in the frames.
inline constexpr uint32_t kCursorInk = 0xFF8000FF;

// An opaque PNG of the size in the colour (0xAARRGGBB).
inline std::string SolidPng(int w, int h, uint32_t colour) {
    ZB50::test::PngFixture f;
    f.width = w;
    f.height = h;
    f.colorType = PNG_COLOR_TYPE_RGB_ALPHA;
    for (int i = 0; i < w * h; ++i)
        f.rows.insert(f.rows.end(), {uint8_t(colour >> 16), uint8_t(colour >> 8), uint8_t(colour), 0xFF});
    const ZB50::test::Bytes png = ZB50::test::MakePng(f);
    return std::string(png.begin(), png.end());
}

// The level drawn into a screen-sized target on the OpenGL device, with the
// cursor manager's art and the crazy-click warning's dialogue.
template <class Scene> class HiddenSceneFrameTestOn : public HiddenScenePlayTestOn<Scene> {
protected:
    void SetUp() override {
        HiddenScenePlayTestOn<Scene>::SetUp();
        if (this->IsSkipped()) return;
        // The scene in an image window, as the game's levels hold it: that
        // window shows the main scene's background.
        this->holderClass = "Bitmap";
        AddCursorFiles(
            [this](const std::string& name, const std::string& text) { this->AddScript(name, text); },
            [](int w, int h) { return SolidPng(w, h, kCursorInk); });
        this->AddScript("scripts/hintDialogue/hintDialogue.lua",
                        "MakeDialog { Text { name = 'description', w = 400, h = 40 } }");
        // The dialogue's text and portrait inside it, as the game lays them
        // out: they leave the frame with it.
        this->AddScript("scripts/dialogue.lua", "MakeDialog { Dialogue { name = 'Dialogue', "
                                                "Text { name = 'convTxt', w = 400, h = 40 }, "
                                                "Bitmap { name = 'convMugShotImg' } } }");
    }

    // The pointer moves there, recorded as the game's event callback does.
    void PointAt(const hxPoint& at) {
        game::GetGameSettings()->PointerPosition() = at;
        this->manager->HandleEvent(uitest::Event(kEventMove, at.x, at.y));
    }

    // The frame's pixels, 0xAARRGGBB, or none when the target could not be drawn.
    std::vector<uint32_t> DrawFrame() {
        this->Frame(16);
        this->graphics.ScreenSizeSet(kScreenW, kScreenH);
        TTexturePtr target = TTexture::Create(kScreenW, kScreenH, true, kBlankRenderTarget);
        TRenderer* renderer = this->graphics.Engine();
        if (!target || !renderer->BeginRenderTarget(target)) return {};
        renderer->FillRect(TRect(0, 0, kScreenW, kScreenH), TColor(0, 0, 0, 1));
        {
            // The windows draw through the engine renderer, and their text
            // through the span renderer the platform puts in place once the
            // device is ready, as in the game.
            TRendererSpanRenderer spans;
            TQfMiniVecDraw::GetInstance().SetSpanRenderer(&spans);
            TUiRendererAdapter windowsRenderer;
            this->manager->SetRenderer(&windowsRenderer);
            this->manager->DrawModalStack();
            this->manager->SetRenderer(&this->renderer);
            TQfMiniVecDraw::GetInstance().SetSpanRenderer(nullptr);
        }
        renderer->EndRenderTarget();
        std::uint32_t* pixels = nullptr;
        int pitch = 0;
        if (!target->Lock(pixels, pitch, kLockRead)) return {};
        std::vector<uint32_t> out(size_t(kScreenW) * kScreenH);
        for (int y = 0; y < kScreenH; ++y)
            for (int x = 0; x < kScreenW; ++x)
                out[size_t(y) * kScreenW + x] = pixels[size_t(y) * size_t(pitch) + size_t(x)];
        target->Unlock();
        return out;
    }
    static uint32_t At(const std::vector<uint32_t>& frame, int x, int y) {
        return frame[size_t(y) * kScreenW + x];
    }
    static int Channel(uint32_t p, int shift) { return int((p >> shift) & 0xFF); }
    // The pixels of the rectangle (right and bottom excluded, clipped to the
    // frame) that pass the test.
    template <class Test> static int Count(const std::vector<uint32_t>& frame, const TRect& r, Test test) {
        int n = 0;
        for (int y = std::max(0, r.top); y < std::min(kScreenH, r.bottom); ++y)
            for (int x = std::max(0, r.left); x < std::min(kScreenW, r.right); ++x)
                n += test(At(frame, x, y)) ? 1 : 0;
        return n;
    }
    static bool CursorInk(uint32_t p) { return (p & 0xFFFFFF) == (kCursorInk & 0xFFFFFF); }
    static bool WhiteInk(uint32_t p) {
        return Channel(p, 16) > 220 && Channel(p, 8) > 220 && Channel(p, 0) > 220;
    }

    static constexpr int kScreenW = 1024;
    static constexpr int kScreenH = 768;
};

} // namespace scenetest
