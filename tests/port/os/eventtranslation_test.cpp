/*
 * Feeds hand-made SDL events straight to TranslateSdlEvent and checks the WindowEvent it fills in.
 * No queue or window is involved, so the results depend only on the fields each test sets. The
 * return value says whether there is a record to look at, and the tests assert it before they read
 * the fields.
 */
#include "port/os/eventtranslation.h"
#include "port/os/keymap.h"

#include <cstring>
#include <gtest/gtest.h>

namespace port::os {
namespace {

// Builds a window event with all other fields zero. What data1 and data2 mean depends on the kind:
// width and height for a size change, x and y for a move.
SDL_Event Window(Uint8 what, int data1 = 0, int data2 = 0) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = what;
    e.window.data1 = data1;
    e.window.data2 = data2;
    return e;
}

TEST(EventTranslation, WindowEventsBecomeOurKinds) {
    struct Case {
        Uint8 sdl;
        WindowEventKind kind;
    };
    const Case cases[] = {
        {SDL_WINDOWEVENT_CLOSE, WindowEventKind::Close},
        {SDL_WINDOWEVENT_ENTER, WindowEventKind::MouseEnter},
        {SDL_WINDOWEVENT_LEAVE, WindowEventKind::MouseLeave},
        {SDL_WINDOWEVENT_MINIMIZED, WindowEventKind::Minimised},
        {SDL_WINDOWEVENT_RESTORED, WindowEventKind::Restored},
        {SDL_WINDOWEVENT_DISPLAY_CHANGED, WindowEventKind::DisplayChanged},
    };
    for (const Case& c : cases) {
        // A fresh record for each case, so a kind left by the case before cannot make this one
        // pass.
        WindowEvent out;
        ASSERT_TRUE(TranslateSdlEvent(Window(c.sdl), out)) << int(c.sdl);
        EXPECT_EQ(out.kind, c.kind) << int(c.sdl);
    }

    // This record is reused on purpose of the checks below: active has to go to false on focus
    // lost and back to true on focus gained, so both translations must write it.
    WindowEvent out;
    ASSERT_TRUE(TranslateSdlEvent(Window(SDL_WINDOWEVENT_FOCUS_LOST), out));
    EXPECT_EQ(out.kind, WindowEventKind::Activation);
    EXPECT_FALSE(out.active);
    ASSERT_TRUE(TranslateSdlEvent(Window(SDL_WINDOWEVENT_FOCUS_GAINED), out));
    EXPECT_TRUE(out.active);
    // SDL sends SIZE_CHANGED for resizes made by the program as well as by the user, whereas
    // RESIZED leaves out the former.
    ASSERT_TRUE(TranslateSdlEvent(Window(SDL_WINDOWEVENT_SIZE_CHANGED, 800, 600), out));
    EXPECT_EQ(out.kind, WindowEventKind::Resized);
    EXPECT_EQ(out.width, 800);
    EXPECT_EQ(out.height, 600);

    // Window chatter the engine has no use for is consumed without a record.
    EXPECT_FALSE(TranslateSdlEvent(Window(SDL_WINDOWEVENT_EXPOSED), out));
    EXPECT_FALSE(TranslateSdlEvent(Window(SDL_WINDOWEVENT_MOVED, 3, 4), out));
}

TEST(EventTranslation, TerminationSignalAsksLikeTheCloseBox) {
    SDL_Event e{};
    // SDL turns SIGINT and SIGTERM into SDL_QUIT by default, so a signal arrives by the same route
    // as an ordinary quit request.
    e.type = SDL_QUIT;
    WindowEvent out;
    ASSERT_TRUE(TranslateSdlEvent(e, out));
    EXPECT_EQ(out.kind, WindowEventKind::Close);
}

TEST(EventTranslation, WheelDirectionIsNormalised) {
    for (const Uint32 direction : {SDL_MOUSEWHEEL_NORMAL, SDL_MOUSEWHEEL_FLIPPED}) {
        SDL_Event e{};
        e.type = SDL_MOUSEWHEEL;
        e.wheel.x = 1;
        e.wheel.y = 2;
        e.wheel.direction = direction;
        e.wheel.mouseX = 7;
        e.wheel.mouseY = 8;
        WindowEvent out;
        ASSERT_TRUE(TranslateSdlEvent(e, out));
        // A flipped wheel reports its amounts with the opposite sign, so 1 and 2 must come out as
        // -1 and -2. The pointer position is not affected by the direction.
        const int sign = direction == SDL_MOUSEWHEEL_FLIPPED ? -1 : 1;
        EXPECT_EQ(out.wheelX, sign);
        EXPECT_EQ(out.wheelY, 2 * sign);
        EXPECT_EQ(out.x, 7);
        EXPECT_EQ(out.y, 8);
    }
}

TEST(EventTranslation, KeysCarrySdlCodesVirtualKeyAndModifiers) {
    SDL_Event e{};
    e.type = SDL_KEYUP;
    e.key.keysym.sym = SDLK_KP_4;
    e.key.keysym.scancode = SDL_SCANCODE_KP_4;
    // One modifier from the right side and one from the left: our bits do not tell the sides
    // apart, so these must become plain kModCtrl and kModAlt.
    e.key.keysym.mod = KMOD_RCTRL | KMOD_LALT | KMOD_NUM;
    e.key.repeat = 1;
    WindowEvent out;
    ASSERT_TRUE(TranslateSdlEvent(e, out));
    EXPECT_EQ(out.kind, WindowEventKind::KeyUp);
    EXPECT_EQ(out.keycode, SDLK_KP_4);
    EXPECT_EQ(out.scancode, SDL_SCANCODE_KP_4);
    EXPECT_EQ(out.virtualKey, kVkNumpad0 + 4); // Num Lock travels with the event
    EXPECT_EQ(out.modifiers, kModCtrl | kModAlt | kModNumLock);
    EXPECT_TRUE(out.repeat);

    // Our modifier bits survive the trip through SDL's.
    const unsigned all = kModShift | kModCtrl | kModAlt | kModGui | kModNumLock | kModCapsLock;
    // The round trip starts from our bits because the other way loses the side: a right Shift and
    // a left Shift both become kModShift.
    EXPECT_EQ(ModifiersFromSdl(SdlModFromModifiers(all)), all);
    EXPECT_EQ(ModifiersFromSdl(KMOD_RSHIFT | KMOD_RGUI | KMOD_CAPS), kModShift | kModGui | kModCapsLock);
}

TEST(EventTranslation, TextIsAlwaysTerminated) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    std::memset(e.text.text, 'x', sizeof(e.text.text)); // no terminator from the source
    WindowEvent out;
    ASSERT_TRUE(TranslateSdlEvent(e, out));
    // The source is full of x, so the copy must stop one byte short of the record's array and put
    // the zero there. Without it strlen would run past the end.
    EXPECT_EQ(std::strlen(out.text), sizeof(out.text) - 1);
}

} // namespace
} // namespace port::os
