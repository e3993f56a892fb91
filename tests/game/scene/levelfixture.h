#pragma once

// A level as the game plays it, headless: a window script on a window manager
// with the fake platform clock (which is also the engine time), a menu modal
// with a level modal above it, the timer, dialogue, fade and movie windows
// made by the test's own small scripts, and a game window of the test's class
// made by a Lua layout.

#include "engine/platform/clock.h"
#include "engine/platform/random.h"
#include "engine/ui/modalwindow.h"
#include "engine/ui/windowclass.h"
#include "game/conversationwindow.h"
#include "game/fade.h"
#include "game/gamestrings.h"
#include "game/rewardwindow.h"
#include "game/scene/gamewindow.h"
#include "game/timer.h"
#include "helix/hxitheoramoviewindow.h"
#include "tests/engine/ui/windowscripttestkit.h"
#include "tests/game/fakestringtable.h"
#include "tests/support/rendererfixture.h"

#include <memory>
#include <string>
#include <vector>

namespace scenetest {

// A game window that keeps what its level flow records.
class TestGameWindow : public CGameWindow {
    ZB_WINDOW_CLASS(TestGameWindow, CGameWindow)

public:
    std::vector<std::string> progress;
    int guiRefreshes = 0;
    int sceneRefreshes = 0;

    void RefreshGui() override { ++guiRefreshes; }
    void RefreshScene() override { ++sceneRefreshes; }

protected:
    void WriteNextLevelProgress(const ZB50::TString& level) override { progress.push_back(level.c_str()); }
};

// A movie window that plays nothing: it runs from movieStart until the test
// calls Finish.
class TestMovieWindow : public ZB50::TWindow, public hxITheoraMovieWindow {
    ZB_WINDOW_CLASS(TestMovieWindow, ZB50::TWindow)

public:
    static std::vector<std::string>& Started() {
        static std::vector<std::string> names;
        return names;
    }

    bool finishedGet() const override { return finished; }
    void movieStart(const hxStr& fileName, bool) override {
        finished = false;
        Started().push_back(fileName.c_str());
    }
    // Ends the movie; with closeDialog it pops its own modal as the movie
    // window does, else the level flow is left to close it.
    void Finish(bool closeDialog) {
        finished = true;
        ZB50::TWindowManager* windows = ZB50::TWindowManager::GetInstance();
        if (closeDialog && windows != nullptr && GetParent() != nullptr)
            windows->DoPopModal(GetParent()->GetDebugId());
    }

    void nameSet(const hxStr& name) override { SetName(name); }
    hxStr nameGet() const override { return GetName(); }
    hxStr IDGet() const override { return GetDebugId(); }
    void sizeSet(int32_t w, int32_t h) override { SetSize(w, h); }
    void messageSend(hxCMessageQF*) override {}
    int32_t heightGet() const override { return GetHeight(); }
    int32_t widthGet() const override { return GetWidth(); }
    void posSet(int32_t x, int32_t y) override { MoveTo(x, y); }
    hxPoint posGet() const override { return hxPoint(GetRect().left, GetRect().top); }
    void childOrphan(std::shared_ptr<hxIWindowBase>) override {}
    void childAdopt(std::shared_ptr<hxIWindowBase>) override {}
    std::shared_ptr<hxCWindowQF> childGet(const hxStr&) override { return nullptr; }
    std::shared_ptr<hxCWindowQF> parentGet() override { return nullptr; }
    void* implGet() const override { return nullptr; }
    ZB50::TWindow* engineWindowGet() const override { return const_cast<TestMovieWindow*>(this); }

private:
    bool finished = true;
};

// The engine renderer on the recording device, for the textures the level
// makes; the fixture runs it beside the window script.
class RecordingRenderer : public ZB50::testing::RecordingRendererTest {
public:
    void TestBody() override {}
    void Open() { SetUp(); }
    void Close() { TearDown(); }
    ZB50::TRenderer* Engine() { return renderer; }
};

// The engine renderer on the OpenGL device, for levels whose picks test
// alpha and whose frames are read back.
class GlRenderer : public ZB50::testing::GlRendererTest {
public:
    void TestBody() override {}
    void Open() {
        SetUpTestSuite();
        SetUp();
    }
    void Close() { TearDown(); }
    bool Available() const { return device_ != nullptr; }
    // The screen the windows lay out on, beyond the small back buffer (for
    // frames drawn into a target of that size).
    void ScreenSizeSet(int w, int h) {
        rootW = w;
        rootH = h;
        impl->SetScreenSize(w, h);
        renderer->SetViewport(ZB50::TRect(0, 0, w, h));
        renderer->SetClipRect(ZB50::TRect(0, 0, w, h));
    }
    ZB50::TRenderer* Engine() { return renderer; }
    using GlRendererTest::At;
    using GlRendererTest::BeginFrame;
    using GlRendererTest::ReadBack;
};

template <class Graphics> class LevelTestOn : public scripttest::WindowScriptTest {
protected:
    void SetUp() override {
        WindowScriptTest::SetUp();
        graphics.Open();
        ZB50::SetEngineTimerSource([this] { return static_cast<uint32_t>(platform.now); });
        ZB50::EngineRandom().Seed(1);
        TestMovieWindow::Started().clear();
        ZB50::RegisterWindowClass<TestGameWindow>(*manager, "TestGameWindow");
        ZB50::RegisterWindowClass<CTimer>(*manager, "Timer");
        ZB50::RegisterWindowClass<CConversationWindow>(*manager, "Dialogue");
        ZB50::RegisterWindowClass<CFade>(*manager, "Fade");
        ZB50::RegisterWindowClass<CRewardWindow>(*manager, "RewardScreen");
        ZB50::RegisterWindowClass<TestMovieWindow>(*manager, "TheoraMovieWindow");
        AddScript("scripts/timer.lua", "MakeDialog { Timer { name = 'Timer' } }");
        // Conversations run until the test ends them.
        auto strings = std::make_shared<gametest::FakeStringTable>();
        strings->everyLabel = true;
        SetGameStringTable(strings);
        AddScript("scripts/dialogue.lua", "MakeDialog { Dialogue { name = 'Dialogue' }, "
                                          "Text { name = 'convTxt', w = 400, h = 40 }, "
                                          "Bitmap { name = 'convMugShotImg' } }");
        AddScript("scripts/fade.lua", "MakeDialog { Fade { name = 'fadeLogic' } }");
        AddScript("scripts/theoramovie.lua",
                  "MakeDialog { TheoraMovieWindow { name = 'theoraMovieLogic' } }");
        AddScript("fx/welldone/congratsDialogue.lua",
                  "MakeDialog { RewardScreen { name = 'rewardScreen' } }");
        menu = new ZB50::TModalWindow();
        menu->SetName("menu");
        manager->PushModal(menu);
    }

    void TearDown() override {
        manager->DestroyAllWindows();
        manager->Update(0.0f);
        ZB50::SetEngineTimerSource({});
        SetGameStringTable(nullptr);
        graphics.Close();
        WindowScriptTest::TearDown();
    }

    // Opens a level modal over the menu and lays the level out in it; the
    // style's extra keys go into the game window's table.
    TestGameWindow* OpenLevel(const std::string& keys, const char* name = "game", int titleWidth = 300) {
        level = new ZB50::TModalWindow();
        level->SetName("level");
        manager->PushModal(level);
        AddScript("scripts/level.lua", std::string("MakeDialog { Window { name = 'title', h = 40, w = ") +
                                           std::to_string(titleWidth) + " }, TestGameWindow { name = '" +
                                           name + "', w = 1024, h = 768, " + keys + " } }");
        EXPECT_TRUE(manager->RunScriptFile(level, "scripts/level.lua"));
        return ZB50::KindCast<TestGameWindow>(level->FindChild(name, ZB50::kAnyDepth));
    }

    // A frame: the update pass (timers, messages, deferred deletions), then
    // the draw inside a frame of the engine renderer, as the game's draw runs.
    void Step(int32_t elapsedMs = 16) {
        Frame(elapsedMs);
        ASSERT_TRUE(graphics.Engine()->BeginDraw());
        manager->Draw();
        graphics.Engine()->EndDraw(0);
    }

    template <class T> T* Find(const char* name) {
        return ZB50::KindCast<T>(root->FindChild(name, ZB50::kAnyDepth));
    }
    CConversationWindow* Dialogue() { return Find<CConversationWindow>("Dialogue"); }
    CTimer* Timer() { return Find<CTimer>("Timer"); }
    CFade* Fade() { return Find<CFade>("fadeLogic"); }
    TestMovieWindow* Movie() { return Find<TestMovieWindow>("theoraMovieLogic"); }

    // Ends the dialogue's conversation as the dialogue does: its continuation
    // is taken out and run once.
    void EndConversation() {
        CConversationWindow* dialogue = Dialogue();
        ASSERT_NE(dialogue, nullptr);
        std::unique_ptr<CConversationWindow::FncContinue> next(dialogue->continuation);
        dialogue->continuation = nullptr;
        if (next) (*next)();
    }

    Graphics graphics;
    ZB50::TModalWindow* menu = nullptr;
    ZB50::TModalWindow* level = nullptr;
};

class LevelTest : public LevelTestOn<RecordingRenderer> {};

} // namespace scenetest
