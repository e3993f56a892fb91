/*
 * Checks that the animation task of a wrapped window gives out the clock of the modal window above
 * it, and that a sprite on this clock stops and continues with it. Time starts in engineNow,
 * reaches the engine's clocks through the timer source, and passes through the dialog's task clock
 * to the sprite, which is drawn to make its frame visible. The second test follows one task object
 * while its window loses its timer and is then deleted.
 */
#include "engine/graphics/animatedsprite.h"
#include "engine/graphics/animatedtexture.h"
#include "engine/platform/clock.h"
#include "engine/platform/taskclockadapter.h"
#include "helix/hxcanimatedspriteqf.h"
#include "helix/hxcclockqf.h"
#include "helix/hxctextureqf.h"
#include "helix/hxcwindowqf.h"
#include "tests/support/uitestkit.h"
// After the window kit: it brings ZB50::testing, which would shadow gtest's
// namespace inside it.
#include "tests/engine/graphics/animfixtures.h"
#include "tests/support/texturefixture.h"

#include <gtest/gtest.h>

namespace {

using namespace ZB50;

// Modal windows get the platform's own task clocks, over engine time that
// the test steps.
class AdapterClockPlatform : public uitest::FakePlatform {
public:
    std::shared_ptr<TTaskClock> CreateClock() override {
        // The qualifier is needed: a plain CreateClock here would find this method and call it
        // again without end.
        return std::make_shared<TTaskClockAdapter>(ZB50::CreateClock());
    }
};

// Two renderers are in play: the inherited one draws the sprite, while uiRenderer only serves the
// window manager.
class TaskClockTest : public ZB50::testing::TextureFiles<ZB50::testing::RecordingRendererTest> {
protected:
    void SetUp() override {
        TextureFiles::SetUp();
        // The lambda reads a member of this fixture, so TearDown has to reset the source before
        // the fixture goes away.
        SetEngineTimerSource([this] { return engineNow; });
        manager.SetPlatform(&platform);
        manager.SetRenderer(&uiRenderer);
        manager.SetWindowScript(&script);
        screen = new TScreen();
        manager.SetRootWindow(screen);
        dialog = new uitest::ProbeModal(nullptr, "dialog", TRect(0, 0, 100, 100));
        screen->AddChild(dialog, true);
        manager.PushModal(dialog);
        window = new uitest::Probe(nullptr, "timed", TRect(0, 0, 10, 10));
        dialog->AddChild(window, true);
    }
    void TearDown() override {
        manager.DestroyAllWindows();
        SetEngineTimerSource(nullptr);
        TextureFiles::TearDown();
    }
    // The frame the sprite shows after a draw at the engine time.
    int32_t FrameAt(hxCAnimatedSpriteQF& sprite, uint32_t ms) {
        // The time is set before drawing because the draw is what reads it; the frame number is
        // fetched only afterwards.
        engineNow = ms;
        EXPECT_TRUE(renderer->BeginDraw());
        EXPECT_TRUE(renderer->Begin2d());
        sprite.draw();
        renderer->End2d();
        renderer->EndDraw();
        return sprite.frameGet();
    }

    uint32_t engineNow = 0;
    AdapterClockPlatform platform;
    uitest::FakeRenderer uiRenderer{nullptr};
    uitest::FakeScript script;
    TWindowManager manager;
    TScreen* screen = nullptr;
    uitest::ProbeModal* dialog = nullptr;
    uitest::Probe* window = nullptr;
};

TEST_F(TaskClockTest, ASpriteOnAWindowsClockFreezesWhileItsModalClockIsPaused) {
    vfstest::WriteBytes(root / "assets" / "walker.xml", ZB50::test::WalkerXml());
    WritePng("walker.png", 64, 32, true);
    InitFileSystem();

    std::shared_ptr<hxIClock> clock = hxCWindowQF(window).animTaskGet()->clockGet();
    ASSERT_TRUE(clock->engineClockGet());
    // implGet returns an untyped pointer to a shared_ptr, not to the clock itself, so the cast has
    // to name exactly this type.
    EXPECT_EQ(*static_cast<std::shared_ptr<TClock>*>(clock->implGet()), clock->engineClockGet());
    dialog->GetClock()->Resume();

    hxCAnimatedSpriteQF sprite(TAnimatedSprite::Create(0));
    sprite.textureSet(std::make_shared<hxCAnimatedTextureQF>(TAnimatedTexture::Get("walker", true)));
    sprite.clockSet(clock);
    sprite.animationPlay();
    EXPECT_EQ(FrameAt(sprite, 0), 0);
    EXPECT_EQ(FrameAt(sprite, 120), 1);

    // The pause falls at engine time 120. The draw at 5000 therefore still sees 120 ms, and after
    // the resume at 5000 the draw at 5040 sees 120 + 40 = 160 ms.
    dialog->GetClock()->Pause();
    EXPECT_EQ(FrameAt(sprite, 5000), 1); // frozen
    dialog->GetClock()->Resume();
    EXPECT_EQ(FrameAt(sprite, 5040), 2); // 160 ms of clock time

    // An empty clock puts it back on engine time.
    sprite.clockSet(hxCWindowQF(nullptr).animTaskGet()->clockGet());
    // A null clock in the engine sprite is how it runs on engine time.
    EXPECT_FALSE(std::static_pointer_cast<TAnimatedSprite>(sprite.engineSpriteGet())->GetClock());
}

TEST_F(TaskClockTest, TasksOfDeadOrUnparentedWindowsGiveAnEmptyClock) {
    std::shared_ptr<hxIAnimTask> task = hxCWindowQF(window).animTaskGet();
    ASSERT_TRUE(task->clockGet()->engineClockGet());
    // A killed timer: the window's next task, on the same clock.
    window->KillTimer();
    dialog->RunTasks(kPhaseUpdate);
    EXPECT_TRUE(task->clockGet()->engineClockGet());

    // The window leaves the tree before it is deleted, so the dialog keeps no pointer to it. The
    // task was fetched while the window lived and has to notice its end.
    dialog->RemoveChild(window);
    delete window;
    window = nullptr;
    EXPECT_FALSE(task->clockGet()->engineClockGet());

    // Never added to a parent, so there is no modal window to take a clock from, and the test
    // deletes it itself.
    auto* loose = new uitest::Probe(nullptr, "loose", TRect(0, 0, 1, 1));
    EXPECT_FALSE(hxCWindowQF(loose).animTaskGet()->clockGet()->engineClockGet());
    delete loose;
}

} // namespace
