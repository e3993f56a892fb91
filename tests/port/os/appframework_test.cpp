#include "port/os/appframework.h"
#include "port/os/eventinjector.h"
#include "port/os/eventtranslation.h"
#include "port/os/keymap.h"
#include "port/os/picturefit.h"

#include <GL/gl.h>
#include <SDL_events.h>
#include <SDL_keycode.h>
#include <SDL_mouse.h>
#include <SDL_scancode.h>
#include <SDL_video.h>
#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace port::os {
namespace {

constexpr double kClockStep = 0.02;
constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr int kRunawayFrames = 200000; // a loop that never meets its quit condition fails instead of hanging

// A framework with a window, a stepping clock, a recording sleeper and every
// callback writing to one trace.
class AppFrameworkTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fw.Init()) << fw.GetLastError();
        fw.SetClock([this] {
            const double now = clock;
            clock += kClockStep;
            return now;
        });
        fw.SetSleeper([this](unsigned ms) { trace.push_back("sleep" + std::to_string(ms)); });
        fw.SetDeviceLostHook([this] { trace.push_back("lostmark"); });
        fw.SetCallbackModifyDeviceSettings([this](DeviceSettings&, void*) { return Note("modify", true); });
        fw.SetCallbackDeviceAcceptable(
            [this](const BackBufferDesc&, void*) { return Note("acceptable", acceptable); });
        fw.SetCallbackDeviceCreated([this](const BackBufferDesc&, void*) { return Note("created", true); });
        fw.SetCallbackDeviceReset([this](const BackBufferDesc&, void*) { return Note("reset", true); });
        fw.SetCallbackDeviceLost([this](void*) { trace.push_back("lost"); });
        fw.SetCallbackDeviceDestroyed([this](void*) { trace.push_back("destroyed"); });
        fw.SetCallbackFrameMove([this](double, float elapsed, void*) {
            trace.push_back("move");
            elapsedTimes.push_back(elapsed);
        });
        fw.SetCallbackFrameRender(
            [this](double, float, void* context) {
                EXPECT_EQ(context, this);
                trace.push_back("render");
                ++frames;
                if (onRender) onRender(frames);
                if (frames >= kRunawayFrames) fw.Quit(-99);
            },
            this);
        fw.SetCallbackMsgProc([this](const WindowEvent& event, void*) {
            events.push_back(event);
            return onEvent ? onEvent(event) : false;
        });
        WindowParams params;
        params.title = "port test";
        params.width = kWidth;
        params.height = kHeight;
        ASSERT_TRUE(fw.CreateAppWindow(params)) << fw.GetLastError();
    }

    void CreateDevice(int samples = 0) {
        DeviceSettings settings;
        settings.width = kWidth;
        settings.height = kHeight;
        settings.multisampleCount = samples;
        settings.vsync = false;
        ASSERT_TRUE(fw.CreateDevice(settings)) << fw.GetLastError();
    }

    bool Note(const char* what, bool answer) {
        trace.push_back(what);
        return answer;
    }

    // The trace from the n-th "render" entry (1-based) on.
    std::vector<std::string> TraceFromRender(int n) const {
        int seen = 0;
        for (auto it = trace.begin(); it != trace.end(); ++it) {
            if (*it == "render" && ++seen == n) return {it, trace.end()};
        }
        return {};
    }

    std::vector<WindowEvent> EventsOf(std::initializer_list<WindowEventKind> kinds) const {
        std::vector<WindowEvent> out;
        for (const WindowEvent& e : events) {
            if (std::find(kinds.begin(), kinds.end(), e.kind) != kinds.end()) out.push_back(e);
        }
        return out;
    }

    AppFramework fw;
    EventInjector inject{fw};
    std::vector<std::string> trace;
    std::vector<WindowEvent> events;
    std::vector<float> elapsedTimes;
    std::function<void(int frame)> onRender;
    std::function<bool(const WindowEvent&)> onEvent;
    double clock = 1.0;
    int frames = 0;
    bool acceptable = true;
};

TEST_F(AppFrameworkTest, LoopDeliversInjectedInputRendersAndQuitsWithTheCode) {
    CreateDevice();
    std::vector<std::uint8_t> pixel(4);
    onRender = [&](int frame) {
        glClearColor(1.0f, 0.5f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glReadPixels(kWidth / 2, kHeight / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel.data());
        if (frame == 3) fw.Quit(42);
    };
    ASSERT_TRUE(inject.MouseMove(10, 20, 3, -1));
    ASSERT_TRUE(inject.MouseButton(kMouseLeft, true, 11, 21, 2));
    ASSERT_TRUE(inject.MouseButton(kMouseRight, false, 12, 22));
    ASSERT_TRUE(inject.MouseWheel(-2, 13, 23));
    ASSERT_TRUE(inject.Key(SDLK_a, SDL_SCANCODE_A, true, kModShift));
    ASSERT_TRUE(inject.Key(SDLK_a, SDL_SCANCODE_A, false));
    ASSERT_TRUE(inject.Text("h\xC3\xA9\xF0\x9F\x98\x80")); // "hé😀"
    ASSERT_TRUE(inject.MouseMove(30, 40));
    ASSERT_TRUE(inject.Window(WindowAction::PointerLeft));

    EXPECT_EQ(fw.Run(), 42);
    EXPECT_FALSE(fw.IsInMainLoop());

    using K = WindowEventKind;
    auto input = EventsOf({K::MouseMove, K::MouseButtonDown, K::MouseButtonUp, K::MouseWheel, K::KeyDown,
                           K::KeyUp, K::TextInput, K::MouseLeave});
    // A real display may add pointer events of its own around the injected ones.
    const auto first =
        std::find_if(input.begin(), input.end(), [](const WindowEvent& e) { return e.x == 10; });
    input.erase(input.begin(), first);
    ASSERT_GE(input.size(), 9u);
    EXPECT_EQ(input[0].kind, K::MouseMove);
    EXPECT_EQ(input[0].x, 10);
    EXPECT_EQ(input[0].y, 20);
    EXPECT_EQ(input[0].dx, 3);
    EXPECT_EQ(input[0].dy, -1);
    EXPECT_EQ(input[1].kind, K::MouseButtonDown);
    EXPECT_EQ(input[1].button, kMouseLeft);
    EXPECT_EQ(input[1].clicks, 2);
    EXPECT_EQ(input[1].x, 11);
    EXPECT_EQ(input[2].kind, K::MouseButtonUp);
    EXPECT_EQ(input[2].button, kMouseRight);
    EXPECT_EQ(input[3].kind, K::MouseWheel);
    EXPECT_EQ(input[3].wheelY, -2);
    EXPECT_EQ(input[3].x, 13);
    EXPECT_EQ(input[4].kind, K::KeyDown);
    EXPECT_EQ(input[4].keycode, SDLK_a);
    EXPECT_EQ(input[4].scancode, SDL_SCANCODE_A);
    EXPECT_EQ(input[4].virtualKey, 'A');
    EXPECT_EQ(input[4].modifiers & kModShift, kModShift);
    EXPECT_EQ(input[5].kind, K::KeyUp);
    // Mouse events carry the modifiers of the last key event: shift was released.
    EXPECT_EQ(input[7].modifiers & kModShift, 0u);
    EXPECT_EQ(input[6].kind, K::TextInput);
    EXPECT_STREQ(input[6].text, "h\xC3\xA9\xF0\x9F\x98\x80");
    EXPECT_EQ(input[8].kind, K::MouseLeave);

    // The pointer position is the one of the last pointer event handled.
    const auto moves = EventsOf({K::MouseMove});
    int x = 0, y = 0;
    fw.GetPointerPosition(x, y);
    EXPECT_EQ(x, moves.back().x);
    EXPECT_EQ(y, moves.back().y);

    EXPECT_EQ(frames, 3);
    EXPECT_EQ(pixel, (std::vector<std::uint8_t>{255, 128, 0, 255}));
    ASSERT_EQ(elapsedTimes.size(), 3u);
    EXPECT_FLOAT_EQ(elapsedTimes[0], 0.0f);
    EXPECT_FLOAT_EQ(elapsedTimes[1], static_cast<float>(kClockStep));
    EXPECT_FLOAT_EQ(elapsedTimes[2], static_cast<float>(kClockStep));
}

TEST_F(AppFrameworkTest, RealTimersArriveAndOneShotsFireOnce) {
    CreateDevice();
    int oneShot = 0, repeating = 0;
    onEvent = [&](const WindowEvent& e) {
        if (e.kind == WindowEventKind::Timer && e.timerId == 9) ++oneShot;
        if (e.kind == WindowEventKind::Timer && e.timerId == 10 && ++repeating == 5) fw.Quit(3);
        return false;
    };
    ASSERT_TRUE(fw.SetTimer(9, 1, false));
    ASSERT_TRUE(fw.SetTimer(10, 1));
    EXPECT_EQ(fw.Run(), 3);
    EXPECT_EQ(oneShot, 1);
    EXPECT_EQ(repeating, 5);
    fw.KillTimer(10);
}

TEST_F(AppFrameworkTest, TicksOfTimersNoLongerSetAreDropped) {
    CreateDevice();
    // A tick stamped by a timer generation that no longer exists, as a killed
    // timer leaves behind when it fired just before; then an unstamped one.
    SDL_Event stale{};
    stale.type = TimerEventType();
    stale.user.code = 4;
    stale.user.data1 = reinterpret_cast<void*>(std::uintptr_t{12345});
    ASSERT_EQ(SDL_PushEvent(&stale), 1);
    ASSERT_TRUE(inject.Timer(5));
    // A few frames, so a tick left queued by an earlier framework in this
    // process cannot force the frame that ends the run before ours is read.
    onRender = [&](int frame) {
        if (frame == 3) fw.Quit(0);
    };
    EXPECT_EQ(fw.Run(), 0);
    const auto ticks = EventsOf({WindowEventKind::Timer});
    ASSERT_EQ(ticks.size(), 1u);
    EXPECT_EQ(ticks[0].timerId, 5u);
}

TEST_F(AppFrameworkTest, SecondTimerEventInARowForcesAFrameUnlessTheRunTurnsThatOff) {
    CreateDevice();
    struct Case {
        bool tickFrames;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        // The third tick alone draws nothing; the next frame comes when the queue is empty.
        {true, {"timer", "timer", "move", "render", "timer"}},
        // A run that steps its own clock draws only once the queue is empty.
        {false, {"timer", "timer", "timer", "move", "render"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tickFrames ? "tick frames on" : "tick frames off");
        fw.SetTickFrames(c.tickFrames);
        onRender = [&](int frame) {
            if (frame == 1) {
                trace.clear();
                for (int i = 0; i < 3; ++i)
                    inject.Timer(0);
            }
            if (frame == 3) fw.Quit(0);
        };
        onEvent = [&](const WindowEvent& e) {
            trace.push_back(e.kind == WindowEventKind::Timer ? "timer" : "other");
            return false;
        };
        frames = 0;
        EXPECT_EQ(fw.Run(), 0);
        ASSERT_GE(trace.size(), c.expected.size());
        EXPECT_EQ(std::vector<std::string>(trace.begin(), trace.begin() + 5), c.expected);
        EXPECT_EQ(trace.back(), "render");
    }
}

TEST_F(AppFrameworkTest, DeviceCallbacksRunInOrderThroughCreationLossAndDestruction) {
    CreateDevice();
    EXPECT_EQ(trace, (std::vector<std::string>{"modify", "acceptable", "created", "reset"}));
    EXPECT_TRUE(fw.HasDevice());
    EXPECT_FALSE(fw.IsDeviceLost());

    onRender = [&](int frame) {
        if (frame == 1) fw.SimulateDeviceLoss();
        if (frame == 2) fw.Quit(0);
    };
    EXPECT_EQ(fw.Run(), 0);
    EXPECT_EQ(TraceFromRender(1),
              (std::vector<std::string>{"render", "lostmark", "sleep50", "lost", "reset", "move", "render"}));

    trace.clear();
    fw.DestroyDevice();
    EXPECT_EQ(trace, (std::vector<std::string>{"lost", "destroyed"}));
    EXPECT_FALSE(fw.HasDevice());
}

TEST_F(AppFrameworkTest, FailedResetIsUndoneAndRetriedAtTheNextPass) {
    CreateDevice();
    int resets = 0;
    fw.SetCallbackDeviceReset([&](const BackBufferDesc&, void*) {
        trace.push_back("reset");
        return ++resets > 1;
    });
    onRender = [&](int frame) {
        if (frame == 1) fw.SimulateDeviceLoss();
        if (frame == 2) fw.Quit(0);
    };
    EXPECT_EQ(fw.Run(), 0);
    EXPECT_EQ(TraceFromRender(1), (std::vector<std::string>{"render", "lostmark", "sleep50", "lost", "reset",
                                                            "lost", "sleep50", "reset", "move", "render"}));
}

// Full screen on a display larger than the window, where nothing grows the
// window (no window manager; the off-screen display does the same): SDL
// reports the display's size, yet the picture and the pointer must follow
// the surface as it is, and follow it again once something does grow it.
TEST_F(AppFrameworkTest, FullScreenFollowsTheWindowsSurfaceAsItIs) {
    CreateDevice();
    int desktopWidth = 0, desktopHeight = 0;
    ASSERT_TRUE(fw.GetDesktopSize(desktopWidth, desktopHeight));
    ASSERT_GT(desktopWidth, kWidth);
    trace.clear();

    ASSERT_TRUE(fw.ToggleFullScreen()) << fw.GetLastError();
    EXPECT_EQ(trace, (std::vector<std::string>{"modify", "lost", "reset"}));
    EXPECT_FALSE(fw.IsWindowed());
    const BackBufferDesc& full = fw.GetBackBufferDesc();
    EXPECT_FALSE(full.windowed);
    EXPECT_EQ(full.width, kWidth);
    EXPECT_EQ(full.drawableWidth, kWidth);
    EXPECT_EQ(full.drawableHeight, kHeight);

    // A click on the surface lands on the same picture pixel.
    onRender = [&](int) { fw.Quit(0); };
    ASSERT_TRUE(inject.MouseButton(kMouseLeft, true, 100, 60));
    EXPECT_EQ(fw.Run(), 0);
    auto clicks = EventsOf({WindowEventKind::MouseButtonDown});
    ASSERT_FALSE(clicks.empty());
    EXPECT_EQ(clicks.back().x, 100);
    EXPECT_EQ(clicks.back().y, 60);

    // The window grows to the display later: from the next frame on the
    // picture fills it and the pointer is mapped back into the picture.
    SetDrawableSizeOverride(2 * kWidth, 2 * kHeight);
    events.clear();
    frames = 0;
    onRender = [&](int frame) {
        if (frame == 1) {
            ASSERT_TRUE(inject.MouseButton(kMouseLeft, true, 100, 60));
        }
        if (frame == 2) fw.Quit(0);
    };
    EXPECT_EQ(fw.Run(), 0);
    SetDrawableSizeOverride(0, 0);
    EXPECT_EQ(fw.GetBackBufferDesc().drawableWidth, 2 * kWidth);
    clicks = EventsOf({WindowEventKind::MouseButtonDown});
    ASSERT_FALSE(clicks.empty());
    EXPECT_EQ(clicks.back().x, 50);
    EXPECT_EQ(clicks.back().y, 30);

    ASSERT_TRUE(fw.ToggleFullScreen()) << fw.GetLastError();
    EXPECT_TRUE(fw.IsWindowed());
    EXPECT_EQ(fw.GetBackBufferDesc().drawableWidth, kWidth);
    EXPECT_EQ(fw.GetBackBufferDesc().drawableHeight, kHeight);
}

// Full screen on a desktop larger than the back buffer: the picture is scaled
// onto the desktop and the pointer comes back in back-buffer pixels.
TEST_F(AppFrameworkTest, FullScreenOnALargerDesktopMapsThePointerIntoThePicture) {
    struct FakeDisplay {
        explicit FakeDisplay(int w, int h) { SetDrawableSizeOverride(w, h); }
        ~FakeDisplay() { SetDrawableSizeOverride(0, 0); }
    };
    constexpr int kDesktopWidth = 4 * kWidth,
                  kDesktopHeight = 5 * kHeight; // 1280 x 1200: bars top and bottom
    CreateDevice();
    {
        FakeDisplay display(kDesktopWidth, kDesktopHeight);
        ASSERT_TRUE(fw.ToggleFullScreen()) << fw.GetLastError();
        EXPECT_EQ(fw.GetBackBufferDesc().width, kWidth);
        EXPECT_EQ(fw.GetBackBufferDesc().drawableWidth, kDesktopWidth);
        EXPECT_EQ(fw.GetBackBufferDesc().drawableHeight, kDesktopHeight);

        const PictureFit fit(kWidth, kHeight, kDesktopWidth, kDesktopHeight);
        ASSERT_EQ(fit.Y(), (kDesktopHeight - 4 * kHeight) / 2);
        ASSERT_TRUE(inject.MouseMove(kDesktopWidth / 2, kDesktopHeight / 2));
        ASSERT_TRUE(inject.MouseButton(kMouseLeft, true, fit.X() + 4 * 10 + 1, fit.Y() + 4 * 20 + 2));
        ASSERT_TRUE(inject.MouseButton(kMouseLeft, false, 5, fit.Y() / 2)); // on the top bar
        onRender = [&](int) { fw.Quit(0); };
        EXPECT_EQ(fw.Run(), 0);
        int x = 0, y = 0;
        fw.GetPointerPosition(x, y);
        EXPECT_EQ(x, 1);
        EXPECT_LT(y, 0) << "the bar is outside the picture";
    }
    auto pointer = EventsOf(
        {WindowEventKind::MouseMove, WindowEventKind::MouseButtonDown, WindowEventKind::MouseButtonUp});
    const auto first =
        std::find_if(pointer.begin(), pointer.end(), [](const WindowEvent& e) { return e.x == kWidth / 2; });
    pointer.erase(pointer.begin(), first);
    ASSERT_GE(pointer.size(), 3u);
    EXPECT_EQ(pointer[0].y, kHeight / 2);
    EXPECT_EQ(pointer[1].x, 10);
    EXPECT_EQ(pointer[1].y, 20);
    EXPECT_LT(pointer[2].y, 0);

    // Back in a window, positions are client pixels again.
    ASSERT_TRUE(fw.ToggleFullScreen()) << fw.GetLastError();
    EXPECT_EQ(fw.GetBackBufferDesc().drawableWidth, kWidth);
    events.clear();
    frames = 0;
    ASSERT_TRUE(inject.MouseButton(kMouseLeft, true, 7, 9));
    EXPECT_EQ(fw.Run(), 0);
    const auto clicks = EventsOf({WindowEventKind::MouseButtonDown});
    ASSERT_FALSE(clicks.empty());
    EXPECT_EQ(clicks.back().x, 7);
    EXPECT_EQ(clicks.back().y, 9);
}

// The device shows each frame when it can; otherwise the framework swaps.
TEST_F(AppFrameworkTest, PresenterShowsEachRenderedFrame) {
    CreateDevice();
    int presented = 0;
    fw.SetPresenter([&] {
        trace.push_back("present");
        return ++presented > 1; // the first time: no device to present with
    });
    onRender = [&](int frame) {
        if (frame == 3) fw.Quit(0);
    };
    EXPECT_EQ(fw.Run(), 0);
    EXPECT_EQ(presented, 3) << "once after every render";
    EXPECT_EQ(TraceFromRender(1).at(1), "present");
}

// A display that ignores the swap interval: with vertical sync asked for, the
// loop sleeps out the refresh period itself; it never slows a frame that is
// already late, and a run that turns pacing off is not slowed at all.
TEST_F(AppFrameworkTest, VsyncPacesFramesToTheRefreshRateWhereTheSwapDoesNotWait) {
    SDL_DisplayMode mode{};
    const int hz = SDL_GetCurrentDisplayMode(0, &mode) == 0 && mode.refresh_rate > 0 ? mode.refresh_rate
                                                                                     : kAssumedRefreshHz;
    struct Case {
        bool vsync, pacing;
        double secondsPerClockRead; // the loop's own work between two looks at the clock
        bool paced;
    };
    const Case cases[] = {
        {true, true, 0.002, true},
        {true, true, 0.030, false}, // frames slower than the display: no sleep
        {false, true, 0.002, false},
        {true, false, 0.002, false},
    };
    constexpr int kFrames = 120;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "vsync " << c.vsync << " pacing " << c.pacing << " step "
                                        << c.secondsPerClockRead);
        DeviceSettings settings;
        settings.width = kWidth;
        settings.height = kHeight;
        settings.vsync = c.vsync;
        ASSERT_TRUE(fw.CreateDevice(settings)) << fw.GetLastError();
        fw.SetFramePacing(c.pacing);
        double now = 0;
        unsigned slept = 0;
        fw.SetClock([&] { return now += c.secondsPerClockRead; });
        fw.SetSleeper([&](unsigned ms) {
            slept += ms;
            now += ms / 1000.0;
        });
        frames = 0;
        double firstFrameAt = 0;
        onRender = [&](int frame) {
            if (frame == 1) firstFrameAt = now;
            if (frame == kFrames + 1) fw.Quit(0);
        };
        EXPECT_EQ(fw.Run(), 0);
        const double fps = kFrames / (now - firstFrameAt);
        if (c.paced) {
            EXPECT_LE(fps, hz * 1.01);
            EXPECT_GE(fps, hz * 0.95);
        } else {
            EXPECT_EQ(slept, 0u);
        }
        fw.DestroyDevice();
    }
}

// A swap that waits for the display's blank is held to the display's real
// rate, whatever the display reports: 144 Hz reporting none (60 assumed), or
// 60.4 Hz reported as 60. A sleep after it would hold the first to 60 frames
// a second and make the second miss blanks.
TEST_F(AppFrameworkTest, NoSleepFollowsASwapThatWaitedForTheDisplay) {
    constexpr int kFrames = 120;
    for (const double displayHz : {144.0, 60.4}) {
        SCOPED_TRACE(testing::Message() << displayHz << " Hz");
        DeviceSettings settings;
        settings.width = kWidth;
        settings.height = kHeight;
        settings.vsync = true;
        ASSERT_TRUE(fw.CreateDevice(settings)) << fw.GetLastError();
        double now = 0;
        unsigned slept = 0;
        fw.SetClock([&] { return now += 0.0002; });
        fw.SetSleeper([&](unsigned ms) {
            slept += ms;
            now += ms / 1000.0;
        });
        // The swap returns at the display's next blank.
        fw.SetPresenter([&] {
            now = (std::floor(now * displayHz) + 1) / displayHz;
            return true;
        });
        frames = 0;
        double firstFrameAt = 0;
        double lastFrameAt = 0;
        onRender = [&](int frame) {
            if (frame == 1) firstFrameAt = now;
            if (frame == kFrames + 1) {
                lastFrameAt = now;
                fw.Quit(0);
            }
        };
        EXPECT_EQ(fw.Run(), 0);
        EXPECT_EQ(slept, 0u);
        EXPECT_NEAR(kFrames / (lastFrameAt - firstFrameAt), displayHz, displayHz * 0.001);
        fw.DestroyDevice();
    }
}

TEST_F(AppFrameworkTest, AltEnterTogglesFullScreenUnlessHandledOrRepeated) {
    struct Case {
        bool handled;
        bool repeat;
        bool hotkeyOn;
        bool expectFullScreen;
    };
    const Case cases[] = {
        {false, false, true, true},
        {true, false, true, false},
        {false, true, true, false},
        {false, false, false, false},
    };
    CreateDevice();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "handled " << c.handled << " repeat " << c.repeat << " hotkey " << c.hotkeyOn);
        ASSERT_TRUE(fw.IsWindowed());
        fw.SetHotkeyHandling(c.hotkeyOn, true);
        onEvent = [&](const WindowEvent& e) { return e.kind == WindowEventKind::KeyDown && c.handled; };
        onRender = [&](int) { fw.Quit(0); };
        inject.Key(SDLK_RETURN, SDL_SCANCODE_RETURN, true, kModAlt, c.repeat);
        inject.Key(SDLK_RETURN, SDL_SCANCODE_RETURN, false, kModAlt);
        EXPECT_EQ(fw.Run(), 0);
        EXPECT_EQ(!fw.IsWindowed(), c.expectFullScreen);
        if (!fw.IsWindowed()) {
            ASSERT_TRUE(fw.ToggleFullScreen());
        }
    }
}

// Each key that types a control character on a Windows keyboard is
// followed at once by that character, before anything else in the queue.
TEST_F(AppFrameworkTest, ControlKeysAreFollowedByTheirCharacters) {
    CreateDevice();
    struct Press {
        int vk;
        unsigned modifiers;
        const char* typed; // null: no character
    };
    const Press presses[] = {
        {kVkBack, 0, "\b"},          {kVkReturn, 0, "\r"},        {kVkEscape, 0, "\x1b"},
        {kVkTab, 0, "\t"},           {kVkA, kModCtrl, "\x01"},    {kVkReturn, kModCtrl, "\n"},
        {kVkHome, 0, nullptr},        {kVkDelete, 0, nullptr},     {kVkEscape, kModAlt, nullptr},
        {kVkA, 0, nullptr}, // a letter's text comes from the window system's text input
    };
    for (const Press& p : presses) {
        ASSERT_TRUE(inject.VirtualKey(p.vk, true, p.modifiers));
        ASSERT_TRUE(inject.VirtualKey(p.vk, false, p.modifiers));
    }
    onRender = [&](int) { fw.Quit(0); };
    EXPECT_EQ(fw.Run(), 0);

    auto keys = EventsOf({WindowEventKind::KeyDown, WindowEventKind::KeyUp, WindowEventKind::TextInput});
    size_t at = 0;
    for (const Press& p : presses) {
        SCOPED_TRACE(testing::Message() << "key " << p.vk << " modifiers " << p.modifiers);
        ASSERT_LT(at, keys.size());
        EXPECT_EQ(keys[at].kind, WindowEventKind::KeyDown);
        EXPECT_EQ(keys[at++].virtualKey, p.vk);
        if (p.typed != nullptr) {
            ASSERT_LT(at, keys.size());
            EXPECT_EQ(keys[at].kind, WindowEventKind::TextInput);
            EXPECT_STREQ(keys[at].text, p.typed);
            EXPECT_EQ(keys[at++].modifiers & (kModCtrl | kModAlt), p.modifiers & (kModCtrl | kModAlt));
        }
        ASSERT_LT(at, keys.size());
        EXPECT_EQ(keys[at++].kind, WindowEventKind::KeyUp);
    }
    EXPECT_EQ(at, keys.size());
}

TEST_F(AppFrameworkTest, CloseBoxAndEscapeOnlyReportWhilePauseStopsTime) {
    CreateDevice();
    inject.Window(WindowAction::Close);
    inject.VirtualKey(kVkEscape, true);
    inject.VirtualKey(kVkEscape, false);
    inject.VirtualKey(kVkPause, true);
    onRender = [&](int frame) {
        if (frame == 3) fw.Quit(5);
    };
    EXPECT_EQ(fw.Run(), 5);
    const auto closes = EventsOf({WindowEventKind::Close});
    EXPECT_EQ(closes.size(), 1u);
    EXPECT_EQ(frames, 3); // the loop went on after the close and the escape
    EXPECT_TRUE(fw.IsTimePaused());
    EXPECT_EQ(elapsedTimes, (std::vector<float>{0.0f, 0.0f, 0.0f}));
    EXPECT_TRUE(fw.HasWindow());
}

// A termination signal reaches the message callback as an event of its own
// at the next pass, never as the close box's question; a callback that does
// not take it leaves the loop to end at once with 0, one that does decides.
TEST_F(AppFrameworkTest, ATerminationSignalEndsTheLoopUnlessTheCallbackTakesIt) {
    CreateDevice();
    onRender = [&](int frame) {
        if (frame == 2) std::raise(SIGTERM);
    };
    EXPECT_EQ(fw.Run(), 0);
    EXPECT_EQ(frames, 2);
    auto ends = EventsOf({WindowEventKind::Terminate});
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends[0].signal, SIGTERM);
    EXPECT_TRUE(EventsOf({WindowEventKind::Close}).empty());

    events.clear();
    frames = 0;
    int takenAt = 0;
    onEvent = [&](const WindowEvent& event) {
        if (event.kind != WindowEventKind::Terminate) return false;
        takenAt = frames;
        return true;
    };
    onRender = [&](int frame) {
        if (frame == 1) std::raise(SIGINT);
        if (frame == 3) fw.Quit(4);
    };
    EXPECT_EQ(fw.Run(), 4);
    EXPECT_EQ(takenAt, 1);
    ends = EventsOf({WindowEventKind::Terminate});
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends[0].signal, SIGINT);
}

TEST_F(AppFrameworkTest, RenderStepSleepsWhileMinimisedOrInactive) {
    CreateDevice();
    onRender = [&](int frame) {
        if (frame == 1) {
            trace.clear();
            inject.Window(WindowAction::Minimised);
        } else if (frame == 2) {
            trace.push_back("|");
            inject.Window(WindowAction::Restored);
            inject.Window(WindowAction::FocusLost);
        } else if (frame == 3) {
            trace.push_back("|");
            inject.Window(WindowAction::FocusGained);
        } else {
            fw.Quit(0);
        }
    };
    EXPECT_EQ(fw.Run(), 0);
    EXPECT_EQ(trace, (std::vector<std::string>{"sleep50", "move", "render", "|", "sleep50", "move", "render",
                                               "|", "move", "render"}));
    EXPECT_TRUE(fw.IsActive());
    EXPECT_FALSE(fw.IsMinimised());
}

TEST_F(AppFrameworkTest, MultisampleChangeRecreatesTheDevice) {
    CreateDevice();
    trace.clear();
    CreateDevice(4);
    EXPECT_EQ(trace,
              (std::vector<std::string>{"modify", "lost", "destroyed", "acceptable", "created", "reset"}));
    const int samples = fw.GetBackBufferDesc().multisampleCount;
    EXPECT_TRUE(samples == 4 || samples == 0) << samples; // 0 where the display has no multisampling
    EXPECT_EQ(fw.GetBackBufferDesc().depthBits, 24);
    EXPECT_EQ(fw.GetBackBufferDesc().alphaBits, 0);

    trace.clear();
    CreateDevice(0);
    EXPECT_EQ(fw.GetBackBufferDesc().multisampleCount, 0);
    onRender = [&](int) { fw.Quit(0); };
    EXPECT_EQ(fw.Run(), 0);
    EXPECT_EQ(frames, 1);
}

TEST_F(AppFrameworkTest, RefusedAndReentrantDeviceCreationFailsCleanly) {
    acceptable = false;
    DeviceSettings settings;
    EXPECT_FALSE(fw.CreateDevice(settings));
    EXPECT_FALSE(fw.HasDevice());
    EXPECT_EQ(fw.GetLastError(), "device not acceptable");

    acceptable = true;
    bool innerResult = true;
    fw.SetCallbackDeviceCreated([&](const BackBufferDesc&, void*) {
        innerResult = fw.CreateDevice(settings);
        return true;
    });
    EXPECT_TRUE(fw.CreateDevice(settings)) << fw.GetLastError();
    EXPECT_FALSE(innerResult);
    EXPECT_TRUE(fw.HasDevice());
}

TEST_F(AppFrameworkTest, QuitBeforeRunAndShutdownEndTheLoop) {
    fw.Quit(-1);
    EXPECT_EQ(fw.Run(), -1);
    EXPECT_EQ(frames, 0);

    CreateDevice();
    trace.clear();
    onRender = [&](int) { fw.Shutdown(8); };
    EXPECT_EQ(fw.Run(), 8);
    EXPECT_EQ(TraceFromRender(1), (std::vector<std::string>{"render", "lost", "destroyed"}));
    EXPECT_FALSE(fw.HasDevice());
    EXPECT_FALSE(fw.HasWindow());
}

TEST_F(AppFrameworkTest, OnlyOneFrameworkRunsAtATime) {
    AppFramework second;
    EXPECT_FALSE(second.Init());
    EXPECT_FALSE(second.GetLastError().empty());
}

TEST_F(AppFrameworkTest, WindowServicesWorkOrFailCleanly) {
    CreateDevice();
    EXPECT_TRUE(fw.SetClipboardText("caf\xC3\xA9 \xE2\x82\xAC"));
    EXPECT_EQ(fw.GetClipboardText(), "caf\xC3\xA9 \xE2\x82\xAC");

    std::vector<std::uint32_t> pixels(16 * 16, 0xFF204080u);
    const PixelImage image{pixels.data(), 16, 16, 16};
    const PixelImage bad{pixels.data(), 16, 16, 8};
    EXPECT_TRUE(fw.SetIcon(image));
    EXPECT_FALSE(fw.SetIcon(bad));
    EXPECT_FALSE(fw.SetColorCursor(bad, 0, 0));
    // The offscreen display has no cursors at all; a real one must take it.
    const bool cursor = fw.SetColorCursor(image, 1, 1);
    if (std::string(SDL_GetCurrentVideoDriver()) != "offscreen") {
        EXPECT_TRUE(cursor) << fw.GetLastError();
    }
    fw.SetDefaultCursor();
    // A colour cursor that the graphics device set gives way to the arrow too
    // (only where the display has cursors).
    if (SDL_Surface* surface =
            SDL_CreateRGBSurfaceWithFormatFrom(pixels.data(), 16, 16, 32, 64, SDL_PIXELFORMAT_ARGB8888)) {
        if (SDL_Cursor* deviceCursor = SDL_CreateColorCursor(surface, 1, 1)) {
            SDL_SetCursor(deviceCursor);
            fw.SetDefaultCursor();
            EXPECT_EQ(SDL_GetCursor(), SDL_GetDefaultCursor());
            SDL_FreeCursor(deviceCursor);
        }
        SDL_FreeSurface(surface);
    }
    fw.ShowCursor(false);
    EXPECT_FALSE(fw.IsCursorShown());
    fw.ShowCursor(true);

    fw.SetTitle("t\xC3\xAFtle");
    fw.RaiseWindow();
    fw.WarpPointer(5, 6);
    int x = 0, y = 0;
    fw.GetPointerPosition(x, y);
    EXPECT_EQ(x, 5);
    EXPECT_EQ(y, 6);
    int w = 0, h = 0;
    fw.GetClientSize(w, h);
    EXPECT_EQ(w, kWidth);
    EXPECT_EQ(h, kHeight);
    EXPECT_TRUE(fw.GetDesktopSize(w, h));
    EXPECT_GT(w, 0);
    EXPECT_GT(h, 0);
    fw.SetVsync(true);
    fw.SetRelativeMouseMode(true);
    fw.SetRelativeMouseMode(false);
    fw.CaptureMouse(true);
    fw.CaptureMouse(false);
}

} // namespace
} // namespace port::os
