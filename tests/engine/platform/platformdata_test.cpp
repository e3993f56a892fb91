/*
 * Tests how window records become game events, along with key translation, process names and the
 * event queue. Most tests feed hand-made os::WindowEvent records to TPlatformData::WindowProc and
 * look at what the game callback received. Events take one of two paths: keys, buttons, text and
 * moves reach the callback at once, while closing, activation and leaving in relative mode sit in
 * a queue until DeliverQueuedEvents runs. The pointer position comes from a renderer hook that
 * reads a fixture field, and idle time is passed in as a number, so no real mouse or waiting is
 * needed.
 */
#include "engine/graphics/renderer.h"
#include "engine/graphics/rendererhooks.h"
#include "engine/platform/clock.h"
#include "engine/platform/platform.h"
#include "engine/platform/platformdata.h"
#include "engine/platform/settings.h"
#include "engine/sound/soundmanager.h"
#include "port/os/appframework.h"
#include "port/os/keymap.h"
#include "port/os/windowevent.h"

#include <cstring>
#include <gtest/gtest.h>
#include <vector>

using namespace ZB50;
namespace os = port::os;

namespace {

TEST(KeyCodeTest, TranslationAndNames) {
    struct Case {
        // The key as the window layer reports it; code is the engine's own number for it and name
        // the text shown for that code.
        int virtualKey;
        int code;
        const char* name;
    };
    const Case cases[] = {
        {os::kVkF1 + 4, -96, "F5"},
        {os::kVkF1, kKeyF1, "F1"},
        {os::kVkF1 + 11, kKeyF12, "F12"},
        {os::kVkF1 + 12, kKeyNone, ""}, // F13 and up have no code
        {os::kVkF24, kKeyNone, ""},
        {os::kVkNumpad0 + 5, '5', "5"},
        {os::kVkInsert, kKeyPaste, "Paste"},
        {os::kVkHome, 36, "$"}, // keeps its virtual-key code, named by that character
        {os::kVkReturn, kKeyEnter, "Enter"},
        {os::kVkEscape, kKeyEscape, "Escape"},
        {os::kVkUp, kKeyUp, "Up"},
        {os::kVkLeft, kKeyLeft, "Left"},
        {os::kVkDelete, kKeyDelete, "Delete"},
        {os::kVkMenu, kKeyAlt, "AltKey"},
        {os::kVkPrior, kKeyPageUp, "PageUp"},
        {os::kVkSeparator, 10, "\n"},
        {os::kVkOemPlus, '+', "+"},
        {os::kVkOem1, ';', ";"},
        {os::kVkOem3, '`', "`"},
        {os::kVkOem7, '\'', "'"},
        {'A', 'A', "A"},
        {'7', '7', "7"},
        {os::kVkSpace, ' ', " "},
    };
    // The name is looked up from the translated code, not from the virtual key, so two keys with
    // one code share a name: the numpad 5 is simply "5".
    for (const Case& c : cases) {
        EXPECT_EQ(TranslateKeyCode(c.virtualKey), c.code) << c.virtualKey;
        EXPECT_STREQ(TPlatform::GetKeyName(TranslateKeyCode(c.virtualKey)).c_str(), c.name) << c.virtualKey;
    }
}

TEST(ProcessNameTest, LowerCasedPathWithoutSeparators) {
    // Slashes, backslashes and colons are dropped and letters lowered, while the dot stays. The
    // folders remain part of the name.
    EXPECT_STREQ(MakeProcessName("/Opt/Games/Zb:Play.BIN").c_str(), "optgameszbplay.bin");
    EXPECT_STREQ(MakeProcessName("C:\\Games\\Game.exe").c_str(), "cgamesgame.exe");
    // Two copies in different folders get different names.
    EXPECT_STRNE(MakeProcessName("/a/game").c_str(), MakeProcessName("/b/game").c_str());
}

TEST(EventQueueTest, OldestFirst) {
    EventQueue queue;
    for (int type : {kEventClose, kEventActivate, kEventFullScreen}) {
        TPlatformEvent e;
        e.type = type;
        queue.Push(e);
    }
    TPlatformEvent e;
    std::vector<int> order;
    // Pop reports false once the queue is empty, which ends the loop.
    while (queue.Pop(e))
        order.push_back(e.type);
    EXPECT_EQ(order, (std::vector<int>{kEventClose, kEventActivate, kEventFullScreen}));
    EXPECT_TRUE(queue.IsEmpty());
}

// A platform without a window: the window procedure is fed records by hand.
class WindowProcTest : public testing::Test {
protected:
    // The callbacks are installed before the platform is built, so events sent during its start-up
    // would be recorded too.
    void Start(const char* commandLine = "") {
        ClearSettings();
        data = new TPlatformData(nullptr, commandLine, 0, true);
        // Only the event callback is filled in; the other three stay empty. It answers true for
        // each event and keeps a copy in events.
        data->SetGameCallbacks(
            [this](const TPlatformEvent& e) {
                events.push_back(e);
                return true;
            },
            {}, {}, {});
        new TPlatform(data);
        TRenderer::GetInstance();
        // The hook reads pointer at the moment of the call, so a test moves the mouse by assigning
        // the field before it sends a record.
        RendererHooks().getCursorPosition = [this] { return pointer; };
    }
    void SetUp() override { Start(); }
    void TearDown() override { ReleasePlatform(); }

    // Returns WindowProc's answer, which is true when the record was dealt with, even if the game
    // saw no event.
    bool Key(int virtualKey, bool down, unsigned modifiers = 0) {
        os::WindowEvent e;
        e.kind = down ? os::WindowEventKind::KeyDown : os::WindowEventKind::KeyUp;
        e.virtualKey = virtualKey;
        e.modifiers = modifiers;
        return data->WindowProc(e);
    }
    // The defaults describe a single click of button 0 without wheel movement, so tests name only
    // what matters to them.
    bool Send(os::WindowEventKind kind, int button = 0, int clicks = 1, int wheel = 0) {
        os::WindowEvent e;
        e.kind = kind;
        e.button = button;
        e.clicks = clicks;
        e.wheelY = wheel;
        return data->WindowProc(e);
    }
    // Reduces events to type and code, which lets a whole sequence be compared at once, order
    // included.
    std::vector<std::pair<int, int>> TypesAndCodes() const {
        std::vector<std::pair<int, int>> out;
        for (const TPlatformEvent& e : events)
            out.emplace_back(e.type, e.code);
        return out;
    }

    TPlatformData* data = nullptr;
    // Holds only what reached the callback. Queued events appear here after DeliverQueuedEvents.
    std::vector<TPlatformEvent> events;
    TPoint pointer{40, 30};
};

TEST_F(WindowProcTest, InsertIsSentOnlyWithShiftAloneAndIsCalledPaste) {
    // A press without Shift, or with Ctrl as well as Shift, is swallowed.
    Key(os::kVkInsert, true);
    Key(os::kVkInsert, true, os::kModShift | os::kModCtrl);
    EXPECT_TRUE(events.empty());
    Key(os::kVkInsert, false); // the release still goes out
    Key(os::kVkInsert, true, os::kModShift);
    // Four records give two events: the release and the press with Shift alone.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].type, kEventKeyUp);
    EXPECT_EQ(events[1].type, kEventKeyDown);
    EXPECT_EQ(events[1].code, kKeyPaste);
    EXPECT_EQ(events[1].modifiers, kModShift);
    EXPECT_STREQ(TPlatform::GetKeyName(events[1].code).c_str(), "Paste");
    EXPECT_EQ(events[1].x, 40); // keys carry the pointer position
    EXPECT_EQ(events[1].y, 30);
}

TEST_F(WindowProcTest, AltF1TogglesTheOverlayAndSendsNoKey) {
    const bool before = TRenderer::GetInstance()->GetData().overlayOn;
    EXPECT_TRUE(Key(os::kVkF1, true, os::kModAlt));
    // The release is taken as well; otherwise the game would see a key go up that never went down.
    EXPECT_TRUE(Key(os::kVkF1, false, os::kModAlt));
    EXPECT_NE(TRenderer::GetInstance()->GetData().overlayOn, before);
    EXPECT_TRUE(events.empty());
    // Checks the queue too, since an event waiting there would not yet show in events.
    EXPECT_EQ(data->GetEventQueue().Size(), 0u);
    // Other keys with Alt carry the Alt bit.
    Key('X', true, os::kModAlt | os::kModShift);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].modifiers, kModAlt | kModShift);
}

TEST_F(WindowProcTest, AltEnterDoesNothingWhenEmbeddedInAHost) {
    // In a host, Alt+Enter counts as handled but neither sends a key nor queues a full-screen
    // event.
    data->SetEmbedded(true);
    EXPECT_TRUE(Key(os::kVkReturn, true, os::kModAlt));
    EXPECT_TRUE(Key(os::kVkReturn, false, os::kModAlt));
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(data->GetEventQueue().IsEmpty());
}

TEST_F(WindowProcTest, TextBecomesOneCharacterEventPerCodePoint) {
    os::WindowEvent e;
    e.kind = os::WindowEventKind::TextInput;
    // Seven bytes for three characters: C3 A9 decodes to 0xE9, and the last four bytes to 0x1F600
    // as one event, not as a surrogate pair.
    std::strcpy(e.text, "a\xC3\xA9\xF0\x9F\x98\x80"); // a, e acute, a character beyond the BMP
    data->WindowProc(e);
    EXPECT_EQ(TypesAndCodes(), (std::vector<std::pair<int, int>>{
                                   {kEventChar, 'a'}, {kEventChar, 0xE9}, {kEventChar, 0x1F600}}));
    // Broken bytes send nothing.
    events.clear();
    // A continuation byte without a start, then a lead byte cut off by the end of the text. The
    // literal is split because "\x80b" would be read as one longer hex escape.
    std::strcpy(e.text, "\x80" "b\xC3");
    data->WindowProc(e);
    EXPECT_EQ(TypesAndCodes(), (std::vector<std::pair<int, int>>{{kEventChar, 'b'}}));
}

TEST_F(WindowProcTest, CloseActivationAndLeaveInRelativeModeWaitForTheNextPass) {
    EXPECT_TRUE(Send(os::WindowEventKind::Close));
    os::WindowEvent inactive;
    inactive.kind = os::WindowEventKind::Activation;
    inactive.active = false;
    data->WindowProc(inactive);
    // The state is already inactive, so only one activation event may come out of the two records.
    data->WindowProc(inactive); // no change, nothing queued
    EXPECT_TRUE(events.empty());
    data->DeliverQueuedEvents();
    // Order is kept: the close request came first. The 0 beside kEventActivate means the window
    // became inactive.
    EXPECT_EQ(TypesAndCodes(), (std::vector<std::pair<int, int>>{{kEventClose, 0}, {kEventActivate, 0}}));
    EXPECT_FALSE(data->IsActive());

    events.clear();
    // The size must be known before relative mode starts, since that mode measures from the centre
    // of the game area.
    data->SetRequestedSize(1024, 768);
    TPlatform::GetInstance()->SetMouseMode(kMouseModeRelative);
    Send(os::WindowEventKind::MouseLeave);
    EXPECT_TRUE(events.empty());
    data->DeliverQueuedEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, kEventLeave);
    // The resting pointer is at x = 40, but a leave in relative mode does not report that
    // position.
    EXPECT_EQ(events[0].x, 0);
}

// A termination signal does not wait for the next pass and asks nothing: the
// game gets its own event at once, with the signal's number.
TEST_F(WindowProcTest, ATerminationSignalReachesTheGameAtOnce) {
    os::WindowEvent e;
    e.kind = os::WindowEventKind::Terminate;
    // 15 is SIGTERM on POSIX systems. The number travels unchanged into the event's code.
    e.signal = 15;
    EXPECT_TRUE(data->WindowProc(e));
    EXPECT_EQ(TypesAndCodes(), (std::vector<std::pair<int, int>>{{kEventTerminate, 15}}));
    EXPECT_TRUE(data->GetEventQueue().IsEmpty());
}

TEST_F(WindowProcTest, SoundPausesWhileInactiveOrMuted) {
    TSoundManagerOptions options;
    // Manual output without a thread lets the sound manager exist without an audio device, and
    // nothing runs in the background during the checks.
    options.output = TSoundOutput::kManual;
    options.startThread = false;
    auto* sound = new TSoundManager(options); // the platform's teardown deletes it
    os::WindowEvent activation;
    activation.kind = os::WindowEventKind::Activation;
    activation.active = false;
    data->WindowProc(activation);
    // The pause takes effect inside WindowProc, without waiting for the queued activation event.
    EXPECT_TRUE(sound->IsPaused());
    activation.active = true;
    data->WindowProc(activation);
    EXPECT_FALSE(sound->IsPaused());
    // The window is active again here, so this pause comes from muting alone.
    data->SetMuted(true);
    EXPECT_TRUE(sound->IsPaused());
    data->SetMuted(false);
    EXPECT_FALSE(sound->IsPaused());
}

TEST_F(WindowProcTest, ButtonsAndWheel) {
    Send(os::WindowEventKind::MouseButtonDown, os::kMouseLeft);
    Send(os::WindowEventKind::MouseButtonUp, os::kMouseLeft);
    Send(os::WindowEventKind::MouseButtonDown, os::kMouseRight);
    Send(os::WindowEventKind::MouseButtonUp, os::kMouseRight);
    Send(os::WindowEventKind::MouseButtonDown, os::kMouseMiddle);
    Send(os::WindowEventKind::MouseButtonDown, os::kMouseMiddle, 2); // a middle double click sends nothing
    Send(os::WindowEventKind::MouseButtonUp, os::kMouseMiddle);
    Send(os::WindowEventKind::MouseButtonDown, os::kMouseExtra1);
    Send(os::WindowEventKind::MouseButtonDown, os::kMouseExtra2);
    Send(os::WindowEventKind::MouseWheel, 0, 1, 1);
    // Two steps in one record still give a single event. Only the direction is passed on, as the
    // button code.
    Send(os::WindowEventKind::MouseWheel, 0, 1, -2);
    const std::vector<std::pair<int, int>> expected = {
        {kEventLeftDown, 0},
        {kEventLeftUp, 0},
        {kEventButton, kButtonRightDown},
        {kEventButton, kButtonRightUp},
        {kEventButton, kButtonMiddleDown},
        {kEventButton, kButtonMiddleUp},
        {kEventButton, kButtonExtra1Down},
        {kEventButton, kButtonExtra2Down},
        {kEventButton, kWheelForward},
        {kEventButton, kWheelBackward},
    };
    // Eleven records give ten events; the middle double click is the one left out.
    EXPECT_EQ(TypesAndCodes(), expected);
    EXPECT_EQ(events[0].x, 40);
}

TEST_F(WindowProcTest, RelativeModeReportsMovesFromTheCentre) {
    data->SetRequestedSize(1024, 768);
    TPlatform::GetInstance()->SetMouseMode(kMouseModeRelative);
    // Half of 1024 by 768. Moves in relative mode are reported as distances from this point.
    EXPECT_EQ(data->GetGameCentre().x, 512);
    EXPECT_EQ(data->GetGameCentre().y, 384);
    // Three pixels right of the centre, so the event carries 515 - 512 = 3 and 0.
    pointer = TPoint(515, 384);
    Send(os::WindowEventKind::MouseMove);
    pointer = TPoint(512, 384); // back on the centre: no event
    Send(os::WindowEventKind::MouseMove);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, kEventMove);
    EXPECT_EQ(events[0].x, 3);
    EXPECT_EQ(events[0].y, 0);

    // Back in normal mode the event carries the pointer position itself, not a distance.
    TPlatform::GetInstance()->SetMouseMode(kMouseModeNormal);
    pointer = TPoint(7, 9);
    Send(os::WindowEventKind::MouseMove);
    EXPECT_EQ(events.back().x, 7);
    EXPECT_EQ(events.back().y, 9);
}

TEST_F(WindowProcTest, HoverFollowsARestingPointer) {
    Send(os::WindowEventKind::MouseMove);
    events.clear();
    // Read after the move, so this time is not earlier than the one recorded for it. Adding the
    // hover time plus 1 is therefore surely past the threshold.
    const uint32_t moved = GetSystemMilliseconds();
    data->OnIdleChecks(moved); // not long enough
    EXPECT_TRUE(events.empty());
    data->OnIdleChecks(moved + os::kDefaultHoverTimeMs + 1);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, kEventHover);
    // After the pointer left, no hover until it moves again.
    Send(os::WindowEventKind::MouseLeave);
    events.clear();
    // Ten times the hover time rules out a wait that is too short; only the pointer having left
    // explains the silence.
    data->OnIdleChecks(moved + 10 * os::kDefaultHoverTimeMs);
    EXPECT_TRUE(events.empty());
}

} // namespace
