/*
 * Turns SDL events into WindowEvent records and converts modifier bits both ways.
 * TranslateSdlEvent clears the record, then fills the fields that belong to the event type,
 * leaving window events to TranslateWindowEvent and the key code to MapSdlKey. Timer events have
 * no fixed SDL number, so whoever posts them and the translation must both ask TimerEventType for
 * it. That number, set once, is the only state kept here.
 */
#include "port/os/eventtranslation.h"

#include "port/os/keymap.h"

#include <SDL_keyboard.h>
#include <cstring>
#include <mutex>

namespace port::os {

// call_once makes threads that ask at the same time agree on one number. SDL_RegisterEvents
// answers (Uint32)-1 when no user events are left, and SDL_USEREVENT then serves instead.
std::uint32_t TimerEventType() {
    static std::uint32_t type = 0;
    static std::once_flag once;
    std::call_once(once, [] {
        const Uint32 registered = SDL_RegisterEvents(1);
        type = registered == static_cast<Uint32>(-1) ? static_cast<Uint32>(SDL_USEREVENT) : registered;
    });
    return type;
}

unsigned ModifiersFromSdl(std::uint16_t sdlMod) {
    unsigned bits = 0;
    if (sdlMod & KMOD_SHIFT) bits |= kModShift;
    if (sdlMod & KMOD_CTRL) bits |= kModCtrl;
    if (sdlMod & KMOD_ALT) bits |= kModAlt;
    if (sdlMod & KMOD_GUI) bits |= kModGui;
    if (sdlMod & KMOD_NUM) bits |= kModNumLock;
    if (sdlMod & KMOD_CAPS) bits |= kModCapsLock;
    return bits;
}

// Sets the left-hand key for Shift, Ctrl, Alt and Gui, so a round trip keeps the modifier but not
// the side: right Shift becomes kModShift and comes back as KMOD_LSHIFT.
std::uint16_t SdlModFromModifiers(unsigned modifiers) {
    unsigned mod = 0;
    if (modifiers & kModShift) mod |= KMOD_LSHIFT;
    if (modifiers & kModCtrl) mod |= KMOD_LCTRL;
    if (modifiers & kModAlt) mod |= KMOD_LALT;
    if (modifiers & kModGui) mod |= KMOD_LGUI;
    if (modifiers & kModNumLock) mod |= KMOD_NUM;
    if (modifiers & kModCapsLock) mod |= KMOD_CAPS;
    return static_cast<std::uint16_t>(mod);
}

namespace {

bool TranslateWindowEvent(const SDL_WindowEvent& in, WindowEvent& out) {
    switch (in.event) {
    case SDL_WINDOWEVENT_CLOSE:
        out.kind = WindowEventKind::Close;
        return true;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
    case SDL_WINDOWEVENT_FOCUS_LOST:
        out.kind = WindowEventKind::Activation;
        out.active = in.event == SDL_WINDOWEVENT_FOCUS_GAINED;
        return true;
    case SDL_WINDOWEVENT_ENTER:
        out.kind = WindowEventKind::MouseEnter;
        return true;
    case SDL_WINDOWEVENT_LEAVE:
        out.kind = WindowEventKind::MouseLeave;
        return true;
    // SDL sends SIZE_CHANGED for a change of size made by the program as well as for one from
    // outside, and RESIZED in addition for the latter; taking just this one reports a change once.
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        out.kind = WindowEventKind::Resized;
        out.width = in.data1;
        out.height = in.data2;
        return true;
    case SDL_WINDOWEVENT_MINIMIZED:
        out.kind = WindowEventKind::Minimised;
        return true;
    case SDL_WINDOWEVENT_RESTORED:
        out.kind = WindowEventKind::Restored;
        return true;
    case SDL_WINDOWEVENT_DISPLAY_CHANGED:
        out.kind = WindowEventKind::DisplayChanged;
        return true;
    default:
        return false;
    }
}

} // namespace

bool TranslateSdlEvent(const SDL_Event& in, WindowEvent& out) {
    // Clears what an earlier event left in the record, also when the answer is false.
    out = WindowEvent{};
    switch (in.type) {
    case SDL_QUIT: // the system asks the application to quit: ask like the close box does
        out.kind = WindowEventKind::Close;
        return true;
    case SDL_WINDOWEVENT:
        return TranslateWindowEvent(in.window, out);
    case SDL_DISPLAYEVENT:
        out.kind = WindowEventKind::DisplayChanged;
        return true;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        out.kind = in.type == SDL_KEYDOWN ? WindowEventKind::KeyDown : WindowEventKind::KeyUp;
        out.modifiers = ModifiersFromSdl(in.key.keysym.mod);
        out.keycode = in.key.keysym.sym;
        out.scancode = in.key.keysym.scancode;
        // Num Lock is read from the event, not from the keyboard as it is now, so a key that
        // waited in the queue maps as it was when pressed.
        const VirtualKey vk = MapSdlKey(out.keycode, out.scancode, (in.key.keysym.mod & KMOD_NUM) != 0);
        out.virtualKey = vk.code;
        out.extended = vk.extended;
        out.repeat = in.key.repeat != 0;
        return true;
    }
    case SDL_TEXTINPUT:
        out.kind = WindowEventKind::TextInput;
        // The copy below takes the whole array, so the two sizes must agree or it would run past
        // one of them.
        static_assert(sizeof(out.text) == sizeof(in.text.text));
        std::memcpy(out.text, in.text.text, sizeof(out.text));
        out.text[sizeof(out.text) - 1] = '\0';
        return true;
    case SDL_MOUSEMOTION:
        out.kind = WindowEventKind::MouseMove;
        out.x = in.motion.x;
        out.y = in.motion.y;
        out.dx = in.motion.xrel;
        out.dy = in.motion.yrel;
        return true;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        out.kind = in.type == SDL_MOUSEBUTTONDOWN ? WindowEventKind::MouseButtonDown
                                                  : WindowEventKind::MouseButtonUp;
        out.button = in.button.button;
        out.clicks = in.button.clicks;
        out.x = in.button.x;
        out.y = in.button.y;
        return true;
    case SDL_MOUSEWHEEL: {
        // With flipped scrolling SDL reports the opposite sign, so a y of 1 becomes -1 here and
        // the engine sees one direction convention.
        const int sign = in.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1 : 1;
        out.kind = WindowEventKind::MouseWheel;
        out.wheelX = in.wheel.x * sign;
        out.wheelY = in.wheel.y * sign;
        out.x = in.wheel.mouseX;
        out.y = in.wheel.mouseY;
        return true;
    }
    default:
        // The number is known only at run time, so it cannot be a case label.
        if (in.type == TimerEventType()) {
            out.kind = WindowEventKind::Timer;
            out.timerId = static_cast<unsigned>(in.user.code);
            return true;
        }
        return false;
    }
}

} // namespace port::os
